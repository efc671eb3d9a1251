# qt_standard_project_setup() turns on moc, uic and rcc for every target; the targets that hold
# no Qt code (the library, the card logic, the test benches, their tests and fuzzers) opt out,
# so they build without Qt's generators and cannot grow a dependency on them by accident.
function(ostrel_toolkit_free_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()
