# The frame that sets a preference, against a real store file, beside an idle frame and a map insert.
skarvel_bench(prefs_frame SOURCES PrefsFrameBench.cpp DEPS Skarvel::services Skarvel::shell_prefs)
