# Gives a text file CR LF line ends with varnex itself, for Windows:
#   cmake -DVARNEX=path -DIN=file -DOUT=file -P crlf_text.cmake
# --to-crlf leaves a CR LF that is there already as it is.
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${VARNEX} --to-crlf ${IN} ${OUT} OUTPUT_VARIABLE report RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "varnex --to-crlf ${IN} ${OUT}: code ${code}: ${report}")
endif()
