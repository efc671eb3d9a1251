// Access bits consistency cases.
