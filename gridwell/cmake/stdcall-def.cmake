# cmake -DHEADER=<javac -h header> -DOUT=<def> -P stdcall-def.cmake
# Writes the module definition of the 32-bit library: every native under its
# decorated name, _Name@<argument bytes>. The overloads of _setRangePtr are told apart by
# that size, so the one without parameters is exported under its short name.
file(READ ${HEADER} text)
string(REGEX MATCHALL "JNICALL (Java_[A-Za-z0-9_]+)[ \n]+\\(([^)]*)\\)" decls "${text}")
set(lines "EXPORTS\n")
foreach(decl IN LISTS decls)
    string(REGEX REPLACE "JNICALL (Java_[A-Za-z0-9_]+).*" "\\1" name "${decl}")
    string(REGEX REPLACE ".*\\(([^)]*)\\)" "\\1" params "${decl}")
    string(REGEX MATCHALL "," commas "${params}")
    list(LENGTH commas n)
    math(EXPR bytes "(${n} + 1) * 4")  # every JNI parameter here is one 32-bit slot
    string(REGEX REPLACE "__$" "" exported "${name}")
    string(APPEND lines "    _${exported}@${bytes} = ${name}@${bytes}\n")
endforeach()
# the VM's unloading hook (defined under its own name, see natives_frame.cpp)
string(APPEND lines "    _JNI_OnUnload@8 = Gridwell_OnUnload@8\n")
file(WRITE ${OUT} "${lines}")
