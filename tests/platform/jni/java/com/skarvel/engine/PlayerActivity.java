package com.skarvel.engine;

/** The engine's player class as the Android build has it: it exposes the running activity. */
public class PlayerActivity {
    public static android.app.Activity currentActivity;
}
