package android.content;

import java.util.HashMap;
import java.util.Map;

/** Minimal test stand-in: holds the secure settings values. */
public class ContentResolver {
    public final Map<String, String> secureSettings = new HashMap<>();
}
