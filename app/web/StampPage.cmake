# cmake -DPAGE=stage/index.html -DOUT=index.html -DDIR=<web build> -P StampPage.cmake
# Writes the page with the sizes of the program's loader, the program and its data filled in, for the
# loading screen's progress bar.
foreach(part js wasm data)
  set(file ${DIR}/skarvel.${part})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the page downloads skarvel.${part}, which the web build lacks")
  endif()
  file(SIZE ${file} size)
  string(TOUPPER ${part} upper)
  set(SKARVEL_${upper}_SIZE ${size})
endforeach()
configure_file(${PAGE} ${OUT} @ONLY)
