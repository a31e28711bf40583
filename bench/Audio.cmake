skarvel_bench(audio SOURCES AudioBench.cpp DEPS Skarvel::audio Skarvel::sound_bank)
