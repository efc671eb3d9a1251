# qt_standard_project_setup() turns on moc, uic and rcc for every target; the targets that hold
# no Qt code (the library, the card logic, the test benches, their tests and fuzzers) opt out,
# so they build without Qt's generators and cannot grow a dependency on them by accident.
function(ostrel_toolkit_free_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# Builds `target`'s Qt Designer forms with uic into the target's build folder and publishes that
# folder: a window's header includes its form's ui_*.h, so whoever includes the header needs it.
function(ostrel_designer_forms target)
  set_target_properties(${target} PROPERTIES AUTOUIC OFF)
  qt_wrap_ui(form_headers ${ARGN})
  target_sources(${target} PRIVATE ${ARGN} ${form_headers})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
