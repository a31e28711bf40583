skarvel_bench(render SOURCES RenderBench.cpp DEPS Skarvel::render)
