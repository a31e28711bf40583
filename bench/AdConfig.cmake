# Frame steps while the three ad configuration transfers wait on a slow server: in a bare runtime and in
# the game's own engine running its first scene.
if(TARGET adconfig_server_lib)
  skarvel_bench(adconfig SOURCES AdConfigBench.cpp DEPS Skarvel::app_host Skarvel::ads_engine Skarvel::shell_prefs
                                                    adconfig_server_lib)
endif()
