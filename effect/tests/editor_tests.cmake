# The editor base, through a test plug-in with a graphical editor laid out as
# a bundle of its own (FxTestEditor.vst, not among the deliverables). fxhost's
# screenshot tests use the same bundle.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FX_EDITOR_TEST_X11 REQUIRED IMPORTED_TARGET x11)

set(test_editor_bundle ${CMAKE_BINARY_DIR}/test-bundles/FxTestEditor.vst)
add_library(fx_test_editor MODULE testeditor.cpp)
fx_warnings(fx_test_editor)
target_link_libraries(fx_test_editor PRIVATE fx_vst_main fx_vst_editor)
set_target_properties(fx_test_editor PROPERTIES
    PREFIX ""
    OUTPUT_NAME FxTestEditor
    LIBRARY_OUTPUT_DIRECTORY ${test_editor_bundle}/Contents/x86_64-linux
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_link_options(fx_test_editor PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/testeditor_exports.map)
set_property(TARGET fx_test_editor APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/testeditor_exports.map)

fx_add_test(NAME effect_editor_test LABEL effect DISPLAY TIMEOUT 60
            SOURCES editor_test.cpp
            LIBS fx_vst_records PkgConfig::FX_EDITOR_TEST_X11 ${CMAKE_DL_LIBS}
            ENV "FX_TEST_EDITOR=$<TARGET_FILE:fx_test_editor>")
target_include_directories(effect_editor_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(effect_editor_test fx_test_editor)
