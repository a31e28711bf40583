skarvel_bench(frame SOURCES FrameBench.cpp DEPS Skarvel::tween Skarvel::physics)
