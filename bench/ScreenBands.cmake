# Frames of the game scene in the middle of a run with the bands around the play view and without them.
skarvel_bench(screen_bands SOURCES ScreenBandsBench.cpp DEPS Skarvel::scenes Skarvel::app_host)
