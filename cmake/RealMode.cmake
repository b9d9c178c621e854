# Boot code as an array of bytes, the same whichever processor the build is for.

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=as
    OUTPUT_VARIABLE VESK_ASSEMBLER OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# vesk_add_real_mode_code(<target> <source> <header> <array>)
#
# Assembles 16-bit code and gives the target the definition of the array of unsigned char that the
# header declares. The code is not linked, so it may use labels only as distances.
function(vesk_add_real_mode_code target source header array)
    cmake_path(GET source STEM name)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedBytes.cmake)
    add_custom_command(OUTPUT ${name}.cpp
        COMMAND ${VESK_ASSEMBLER} --32 --fatal-warnings -o ${name}.o
            ${CMAKE_CURRENT_SOURCE_DIR}/${source}
        COMMAND ${CMAKE_OBJCOPY} --output-target=binary --only-section=.text ${name}.o ${name}.bin
        COMMAND ${CMAKE_COMMAND} -DINPUT=${name}.bin -DOUTPUT=${name}.cpp -DHEADER=${header}
            -DARRAY=${array} -P ${script}
        DEPENDS ${source} ${script}
        BYPRODUCTS ${name}.o ${name}.bin
        VERBATIM)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
endfunction()
