# The development server answering a normal request while idle connections and slow senders hold on.
if(TARGET adconfig_server_lib)
  skarvel_bench(dev_server SOURCES DevServerBench.cpp DEPS adconfig_server_lib)
endif()
