# JNI libraries: Java classes compiled here, the headers javac -h writes, the export
# table a 32-bit or 64-bit Java VM looks the natives up in, and the check of that table.
find_program(JAVAP javap REQUIRED)

# jni_natives(<target> JAVA <sources> CLASSES <binary names of the classes with natives>
#             [HOOKS <VM hook>:<function>...] [NATIVE_COUNT <n>])
# Compiles the sources into <bin>/classes, writes the JNI headers into <bin>/jni (added
# to the target, so a native whose signature differs from its Java declaration does not
# compile), names the exports in a module definition on win32 (the decorated names carry
# a leading underscore the GNU linker drops otherwise; sources see JNI_EXPORTS_BY_DEF),
# and adds <target>_natives_exported_<flavour>: the export table is exactly every native
# of every class as javap lists it, plus the VM hooks (JNI_OnLoad, JNI_OnUnload) named in
# HOOKS, which the library defines under the function name given there on win32.
function(jni_natives target)
    cmake_parse_arguments(J "" "NATIVE_COUNT" "JAVA;CLASSES;HOOKS" ${ARGN})
    set(classes_dir ${CMAKE_CURRENT_BINARY_DIR}/classes)
    set(jni_dir ${CMAKE_CURRENT_BINARY_DIR}/jni)
    set(headers "")
    set(class_files "")
    foreach(cls IN LISTS J_CLASSES)
        string(REPLACE "_" "_1" h "${cls}")
        string(REPLACE "." "_" h "${h}")
        list(APPEND headers ${jni_dir}/${h}.h)
        string(REPLACE "." "/" c "${cls}")
        list(APPEND class_files ${classes_dir}/${c}.class)
    endforeach()
    add_custom_command(
        OUTPUT ${headers} ${class_files}
        COMMAND ${JAVAC} -nowarn -d ${classes_dir} -h ${jni_dir} ${J_JAVA}
        DEPENDS ${J_JAVA}
        COMMENT "javac: ${target} Java classes and JNI headers"
        VERBATIM)
    target_sources(${target} PRIVATE ${headers})
    target_include_directories(${target} PRIVATE ${JNI_INCLUDE_DIRS} ${jni_dir})
    string(REPLACE ";" "," hooks "${J_HOOKS}")
    if(FLAVOUR STREQUAL "win32")
        set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
        string(REPLACE ";" "," header_list "${headers}")
        add_custom_command(
            OUTPUT ${def}
            COMMAND ${CMAKE_COMMAND} "-DHEADERS=${header_list}" "-DHOOKS=${hooks}" -DOUT=${def}
                    -P ${PROJECT_SOURCE_DIR}/cmake/jni-stdcall-def.cmake
            DEPENDS ${headers} ${PROJECT_SOURCE_DIR}/cmake/jni-stdcall-def.cmake
            VERBATIM)
        target_sources(${target} PRIVATE ${def})
        target_compile_definitions(${target} PRIVATE JNI_EXPORTS_BY_DEF)
    endif()
    if(WINDOWS_BUILD)
        string(REPLACE ";" "," class_list "${J_CLASSES}")
        add_test(NAME ${target}_natives_exported_${FLAVOUR}
            COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DJAVAP=${JAVAP} -DFLAVOUR=${FLAVOUR}
                    -DCLASSES_DIR=${classes_dir} "-DCLASSES=${class_list}" "-DHOOKS=${hooks}"
                    -DNATIVE_COUNT=${J_NATIVE_COUNT} -DDLL=$<TARGET_FILE:${target}>
                    -P ${PROJECT_SOURCE_DIR}/cmake/check-jni-exports.cmake)
        set_tests_properties(${target}_natives_exported_${FLAVOUR} PROPERTIES LABELS exports)
    endif()
    set(${target}_JNI_DIR ${jni_dir} PARENT_SCOPE)
    set(${target}_CLASSES_DIR ${classes_dir} PARENT_SCOPE)
endfunction()
