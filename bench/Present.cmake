# Presenting the framebuffer in a desktop window (needs a display: run it under Xvfb).
if(TARGET skarvel_sdl)
  skarvel_bench(present SOURCES PresentBench.cpp DEPS Skarvel::render Skarvel::sdl)
endif()
