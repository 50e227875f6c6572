# Shared build settings and helpers for every subsystem.

# Warnings for our own code only; third-party headers come in as SYSTEM.
function(fx_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

if(FX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# FX_SANITIZER_RUNTIME: the sanitizer runtime libraries (":"-separated) that a
# program we did not build (a third-party host, a scanner) must preload to
# load our sanitized plug-ins; empty in other builds.
set(FX_SANITIZER_RUNTIME "")
if(FX_SANITIZE)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(runtime_names libclang_rt.asan-x86_64.so)
    else()
        set(runtime_names libasan.so libubsan.so)
    endif()
    foreach(name ${runtime_names})
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                        OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        list(APPEND FX_SANITIZER_RUNTIME ${runtime})
    endforeach()
    list(JOIN FX_SANITIZER_RUNTIME ":" FX_SANITIZER_RUNTIME)
endif()

# fx_thread_sanitize(<target>)
# Builds the target with ThreadSanitizer instead of the sanitizers the rest of
# the build may use (they cannot share an executable). Call it before adding
# the target's own options. Clang only: see FX_THREAD_SANITIZER.
function(fx_thread_sanitize target)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
    set_property(TARGET ${target} PROPERTY LINK_OPTIONS -fsanitize=thread)
endfunction()
if(CMAKE_C_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(FX_THREAD_SANITIZER ON)
else()
    set(FX_THREAD_SANITIZER OFF)
endif()

# fx_add_test(NAME <name> LABEL <label> SOURCES <files...> [LIBS <targets...>]
#             [ENV <VAR=value...>] [DISPLAY])
# Builds one GoogleTest executable and registers it with CTest under the
# subsystem's label. DISPLAY marks tests that need the X server: they take
# turns, since they share its one pointer (which some move with XTest) and its
# screen (where one test's window could cover the pixels another reads).
function(fx_add_test)
    if(NOT FX_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "DISPLAY" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV;ARGS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    fx_warnings(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
    set(labels ${T_LABEL})
    if(T_DISPLAY)
        list(APPEND labels display)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
                         ENVIRONMENT "FX_BUNDLE_DIR=${FX_BUNDLE_DIR};FX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;${T_ENV}")
    if(T_DISPLAY)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK x_server)
    endif()
endfunction()

# fx_add_benchmark(NAME <name> SOURCES <files...> [LIBS <targets...>])
# Benchmarks are built with the project but never run by CTest.
function(fx_add_benchmark)
    if(NOT FX_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    fx_warnings(${B_NAME})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# fx_add_bundle(NAME <Name> EXTENSION <vst|component> TARGET <shared-library-target>
#               [INFO_PLIST <file>] [RESOURCES_FROM <target-producing-dir>] [RESOURCE_DIR <dir>])
# Lays a plug-in out as a bundle in build/bundles:
#   <Name>.<ext>/Contents/x86_64-linux/<Name>.so
#   <Name>.<ext>/Contents/Info.plist            (when given)
#   <Name>.<ext>/Contents/Resources/...         (when given)
function(fx_add_bundle)
    cmake_parse_arguments(B "" "NAME;EXTENSION;TARGET;INFO_PLIST;RESOURCE_DIR" "RESOURCE_DEPENDS" ${ARGN})
    set(contents ${FX_BUNDLE_DIR}/${B_NAME}.${B_EXTENSION}/Contents)
    set_target_properties(${B_TARGET} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${B_NAME}
        LIBRARY_OUTPUT_DIRECTORY ${contents}/x86_64-linux
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # Once loaded, a bundle stays in the process: unloading it would unload
    # the libraries it brought in (cairo, fontconfig) and leak their
    # process-wide state with every load of a host that loads and unloads.
    target_link_options(${B_TARGET} PRIVATE -Wl,-z,nodelete)
    if(B_INFO_PLIST)
        configure_file(${B_INFO_PLIST} ${contents}/Info.plist @ONLY)
    endif()
    if(B_RESOURCE_DIR)
        add_custom_command(TARGET ${B_TARGET} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/Resources
            COMMAND ${CMAKE_COMMAND} -E copy_directory ${B_RESOURCE_DIR} ${contents}/Resources
            VERBATIM)
    endif()
    if(B_RESOURCE_DEPENDS)
        add_dependencies(${B_TARGET} ${B_RESOURCE_DEPENDS})
    endif()
endfunction()

# fx_add_vst_plugin(NAME <Name> TARGET <target> LIBS <static libraries>)
# A VST 2 plug-in: the libraries (one of them defines createEffectInstance)
# and the entry point VSTPluginMain, the only symbol the plug-in exports (the
# version script keeps every other one inside, also those of the static
# libraries). Laid out as build/bundles/<Name>.vst and installed as a whole
# into lib/vst, where Linux hosts look for VST 2 plug-ins: the plug-in finds
# its pictures in its bundle, so the bundle travels with it.
function(fx_add_vst_plugin)
    cmake_parse_arguments(V "" "NAME;TARGET" "LIBS" ${ARGN})
    add_library(${V_TARGET} MODULE)
    target_link_libraries(${V_TARGET} PRIVATE ${V_LIBS} fx_vst_main)
    set(map ${PROJECT_SOURCE_DIR}/effect/vstpluginmain.map)
    target_link_options(${V_TARGET} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${V_TARGET} APPEND PROPERTY LINK_DEPENDS ${map})
    fx_add_bundle(NAME ${V_NAME} EXTENSION vst TARGET ${V_TARGET})
    install(DIRECTORY ${FX_BUNDLE_DIR}/${V_NAME}.vst DESTINATION lib/vst USE_SOURCE_PERMISSIONS)
endfunction()
