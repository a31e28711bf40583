# cmake -DPAGE=stage/index.html -DOUT=index.html -DDIR=<web build> -P StampPage.cmake
# Writes the page with the sizes of the programs' loaders, the programs and their data filled in, for the
# loading screen's progress bar.
foreach(file skarvel.js skarvel.wasm skarvel.data skarvel-threads.js skarvel-threads.wasm skarvel-threads.worker.js)
  if(NOT EXISTS ${DIR}/${file})
    message(FATAL_ERROR "the page downloads ${file}, which the web build lacks")
  endif()
  file(SIZE ${DIR}/${file} size)
  string(TOUPPER ${file} upper)
  string(REGEX REPLACE "[.-]" "_" upper ${upper})
  set(${upper}_SIZE ${size})
endforeach()
configure_file(${PAGE} ${OUT} @ONLY)
