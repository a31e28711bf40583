package android.provider;

import android.content.ContentResolver;

/** Minimal test stand-in of the secure settings. */
public class Settings {
    public static class Secure {
        public static String getString(ContentResolver resolver, String name) {
            return resolver.secureSettings.get(name);
        }
    }
}
