# The seeded mixed editor document, shared by the view tests and the editor benchmarks; whichever of the two
# folders is configured first defines it (a release build has benchmarks without tests).
if(NOT TARGET editor_document_generator)
  add_library(editor_document_generator STATIC ${CMAKE_CURRENT_LIST_DIR}/editor_document_generator.cpp
                                               ${CMAKE_CURRENT_LIST_DIR}/editor_document_generator.h)
  target_include_directories(editor_document_generator PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(editor_document_generator PUBLIC korvella_editor_engine)
  target_compile_options(editor_document_generator PRIVATE ${KORVELLA_WARNINGS})
endif()
