# fxhost screenshot and gui, on the framework's editor test plug-in
# (effect/tests), the test Audio Unit view (au/adapter/tests) and a
# third-party editor from Debian's lsp-plugins-vst.
pkg_check_modules(FXHOST_EDITOR_TEST REQUIRED IMPORTED_TARGET x11 xtst cairo)
fx_add_test(NAME host_editor_test LABEL host DISPLAY TIMEOUT 180
            SOURCES fxhost_runner.cpp editor_test.cpp
            LIBS PkgConfig::SNDFILE PkgConfig::FXHOST_EDITOR_TEST fx_window_test_support
            ENV "FXHOST=$<TARGET_FILE:fxhost>"
                "FX_TEST_EDITOR_BUNDLE=${CMAKE_BINARY_DIR}/test-bundles/FxTestEditor.vst"
                "FX_TEST_EFFECT_BUNDLE=${CMAKE_BINARY_DIR}/test-bundles/FxTestEffect.vst"
                "FX_TEST_VIEW_BUNDLE=${CMAKE_BINARY_DIR}/test-bundles/FxTestView.component"
                "FX_TEST_VIEWLESS_BUNDLE=${CMAKE_BINARY_DIR}/test-bundles/FxTestViewless.component")
target_include_directories(host_editor_test PRIVATE ${PROJECT_SOURCE_DIR}/effect/tests
                           ${PROJECT_SOURCE_DIR}/effect/records
                           ${PROJECT_SOURCE_DIR}/au/adapter/tests)
add_dependencies(host_editor_test fxhost fx_test_editor fx_test_effect fx_test_view_component
                 fx_test_viewless_component)
