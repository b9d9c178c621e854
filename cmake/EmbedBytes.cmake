# A script: writes the C++ file OUTPUT, which defines the ARRAY of HEADER as the bytes of INPUT.
# If the header declares another size, that file does not compile.

file(SIZE ${INPUT} size)
file(READ ${INPUT} digits HEX)
string(REGEX REPLACE ".." "0x\\0," bytes ${digits})
file(WRITE ${OUTPUT}
    "#include \"${HEADER}\"\nconst unsigned char ${ARRAY}[${size}] = {${bytes}};\n")
