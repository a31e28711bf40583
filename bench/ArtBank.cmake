skarvel_bench(art_bank SOURCES ArtBankBench.cpp DEPS Skarvel::art_bank)
