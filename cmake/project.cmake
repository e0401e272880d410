# Build-wide settings and helpers shared by every component.
#
#   FLAVOUR host  : portable units only, native Linux, ASan + UBSan
#   FLAVOUR win64 : all deliverables and tests, run under wine64
#   FLAVOUR win32 : all deliverables; tests only inspect the binaries

# ccache, when the machine has it: several work trees of the project share one cache
# (paths under the source tree are hashed relative to it).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(_launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

if(FLAVOUR STREQUAL "host")
    if(WIN32)
        message(FATAL_ERROR "the host flavour is a native Linux build")
    endif()
    set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${SANITIZE} -Wall -Wextra)
    add_link_options(${SANITIZE})
    set(WINDOWS_BUILD OFF)
else()
    if(NOT WIN32)
        message(FATAL_ERROR "the ${FLAVOUR} flavour needs the mingw toolchain file (use the presets)")
    endif()
    enable_language(RC)
    set(WINDOWS_BUILD ON)
    add_compile_options(-Wall -Wextra)
    add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
    # No mingw runtime DLL has to travel with a deliverable.
    add_link_options(-static -static-libgcc -static-libstdc++)
    if(FLAVOUR STREQUAL "win32")
        set(TOOL_PREFIX i686-w64-mingw32)
        set(WIDL_TARGET --win32)
        set(WINE_DLL_DIR /usr/lib/i386-linux-gnu/wine/i386-windows)
    else()
        set(TOOL_PREFIX x86_64-w64-mingw32)
        set(WIDL_TARGET --win64)
        set(WINE_DLL_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
    endif()
    # Only wine64 is installed (32-bit code cannot run here); the type libraries widl
    # imports (stdole2.tlb) are the same for both word sizes.
    if(NOT EXISTS ${WINE_DLL_DIR}/stdole2.tlb)
        set(WINE_DLL_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
    endif()
    find_program(WIDL NAMES ${TOOL_PREFIX}-widl widl REQUIRED)
    find_program(OBJDUMP NAMES ${TOOL_PREFIX}-objdump REQUIRED)
    set(WINE_IDL_DIR /usr/include/wine/wine/windows)
endif()

set(RUN_WINE_TESTS OFF)
if(FLAVOUR STREQUAL "win64")
    set(RUN_WINE_TESTS ON)
    set(WINE64 /usr/lib/wine/wine64)
endif()

# GoogleTest from Debian's source package, built for each flavour.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
if(WINDOWS_BUILD)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Where deliverables land inside the build tree (scripts/demo copies them to dist/).
set(DELIVERABLE_DIR ${CMAKE_BINARY_DIR}/deliverables)

# deliverable(<target> DESCRIPTION <text>): marks a shipped DLL or program; gives it the
# product's version resource, a check of that resource, and a place in the packages.
function(deliverable target)
    cmake_parse_arguments(D "" "DESCRIPTION" "" ${ARGN})
    if(NOT D_DESCRIPTION)
        set(D_DESCRIPTION ${target})
    endif()
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${DELIVERABLE_DIR}
        LIBRARY_OUTPUT_DIRECTORY ${DELIVERABLE_DIR}
        PREFIX "")
    if(NOT WINDOWS_BUILD)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(VR_TYPE VFT_APP)
        set(VR_FILE ${target}.exe)
    else()
        set(VR_TYPE VFT_DLL)
        set(VR_FILE ${target}.dll)
    endif()
    set(VR_NAME ${target})
    set(VR_DESCRIPTION "${D_DESCRIPTION}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(GLOBAL APPEND PROPERTY DELIVERABLES ${target})
    add_test(NAME ${target}_version_${FLAVOUR}
        COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DVERSION=${PROJECT_VERSION}
                "-DSTRINGS=CompanyName=${PRODUCT_COMPANY}|FileDescription=${D_DESCRIPTION}|FileVersion=${PROJECT_VERSION}|OriginalFilename=${VR_FILE}|ProductName=${PRODUCT_NAME}|ProductVersion=${PROJECT_VERSION}"
                -P ${PROJECT_SOURCE_DIR}/cmake/check-version.cmake)
    set_tests_properties(${target}_version_${FLAVOUR} PROPERTIES LABELS binary)
endfunction()

# host_test(<name> SOURCES ... LIBS ...): a GoogleTest program run natively (host flavour)
# or under wine64 (win64 flavour). In win32 it is built but never run.
function(unit_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
    if(FLAVOUR STREQUAL "host" OR RUN_WINE_TESTS)
        add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
        if(RUN_WINE_TESTS)
            set_tests_properties(${name} PROPERTIES LABELS "wine;${T_LABELS}")
        endif()
    endif()
endfunction()

# wine_test(<name> COMMAND ...): any command run inside the test Wine session
# (scripts/with-wine provides WINEPREFIX, DISPLAY and WINE in the environment).
function(wine_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
    if(RUN_WINE_TESTS)
        add_test(NAME ${name} COMMAND ${T_COMMAND})
        if(NOT T_TIMEOUT)
            set(T_TIMEOUT 300)
        endif()
        set_tests_properties(${name} PROPERTIES LABELS "wine;${T_LABELS}" TIMEOUT ${T_TIMEOUT})
    endif()
endfunction()

# export_check(<target> EXPORTS name...): the PE export table holds exactly
# these names (order free). Runs in both Windows flavours; needs no Wine.
function(export_check target)
    cmake_parse_arguments(E "" "" "EXPORTS" ${ARGN})
    if(WINDOWS_BUILD)
        string(REPLACE ";" "," joined "${E_EXPORTS}")
        add_test(NAME ${target}_exports_${FLAVOUR}
            COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                    "-DEXPECTED=${joined}" -P ${PROJECT_SOURCE_DIR}/cmake/check-exports.cmake)
        set_tests_properties(${target}_exports_${FLAVOUR} PROPERTIES LABELS exports)
    endif()
endfunction()

# wine_prefix_setup(<shell command>): a command run once in every fresh test
# prefix, the way an installer would (e.g. regsvr32 of a deliverable, /RegServer of a stand-in).
# Generator expressions are allowed. Commands run in the order they were added.
function(wine_prefix_setup)
    if(RUN_WINE_TESTS)
        string(JOIN " " line ${ARGN})
        set_property(GLOBAL APPEND PROPERTY WINE_PREFIX_SETUP_LINES "${line}")
    endif()
endfunction()

function(finish_wine_prefix_setup)
    if(RUN_WINE_TESTS)
        get_property(lines GLOBAL PROPERTY WINE_PREFIX_SETUP_LINES)
        string(JOIN "\n" body ${lines})
        file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/wine-prefix-setup.sh
             CONTENT "# generated: run by scripts/with-wine in each fresh test prefix\nset -e\n${body}\n")
    endif()
endfunction()

# widl_typelib(<out-var> <idl>): compiles an IDL into header, IIDs and a .tlb in the build dir.
function(widl_typelib prefix idl)
    get_filename_component(base ${idl} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR})
    add_custom_command(
        OUTPUT ${out}/${base}.h ${out}/${base}_i.c ${out}/${base}.tlb
        COMMAND ${WIDL} ${WIDL_TARGET} -I${WINE_IDL_DIR} -L${WINE_DLL_DIR}
                -h -H ${out}/${base}.h -u -U ${out}/${base}_i.c -t -T ${out}/${base}.tlb
                ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
        VERBATIM)
    set(${prefix}_HEADER ${out}/${base}.h PARENT_SCOPE)
    set(${prefix}_IIDS ${out}/${base}_i.c PARENT_SCOPE)
    set(${prefix}_TLB ${out}/${base}.tlb PARENT_SCOPE)
endfunction()

# JNI: the JDK's jni.h (and jawt.h) with our own Windows jni_md.h in front of it.
# javac comes from the JDK the build machine has (scripts/install-deps).
find_program(JAVAC javac REQUIRED)
get_filename_component(_javac_real ${JAVAC} REALPATH)
get_filename_component(_jdk_home ${_javac_real} DIRECTORY)
get_filename_component(_jdk_home ${_jdk_home} DIRECTORY)
find_path(JDK_INCLUDE_DIR jni.h HINTS ${_jdk_home}/include /usr/lib/jvm/default-java/include REQUIRED NO_CMAKE_FIND_ROOT_PATH)
if(WINDOWS_BUILD)
    set(JNI_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/platform/jni ${JDK_INCLUDE_DIR})
else()
    set(JNI_INCLUDE_DIRS ${JDK_INCLUDE_DIR} ${JDK_INCLUDE_DIR}/linux)
endif()
if(WINDOWS_BUILD)
    include(${PROJECT_SOURCE_DIR}/cmake/jni-natives.cmake)
endif()
