skarvel_bench(services SOURCES ServicesBench.cpp DEPS Skarvel::services)
