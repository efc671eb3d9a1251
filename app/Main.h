#pragma once
#include <QMainWindow>
class TMainForm : public QMainWindow { public: using QMainWindow::QMainWindow; };
