/*
 * Makes chosen files outlast the page by copying them between Emscripten's in-memory file system
 * and localStorage. Registering a folder restores its stored files and notes a signature for each;
 * every later sync compares signatures, stores what differs and removes what has gone.
 * Registration must come before the program reads or writes those files, because restoring
 * overwrites them. Logs take another path: a device file passes its lines straight to
 * localStorage. The list of folders and the log state live on Module, shared by the calls.
 */
#include "platform/services/DataFolderWeb.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, skMirrorFolder, (const char* folderText, const char* prefixText), {
    let folder = UTF8ToString(folderText);
    while (folder.length > 1 && folder.endsWith("/")) {
        // Paths are built below as folder, slash and name, so trailing slashes go; a lone "/"
        // stays.
        folder = folder.slice(0, -1);
    }
    const prefix = UTF8ToString(prefixText);
    const mirror = Module.skMirror || (Module.skMirror = {folders : []});
    const entry = {folder : folder, prefix : prefix, seen : new Map()};
    mirror.folders.push(entry);
    try { FS.mkdirTree(folder); } catch (e) {}
    const keys = [];
    try {
        for (let i = 0; i < localStorage.length; i++) {
            const k = localStorage.key(i);
            // A prefix must not begin with another folder's prefix: keys under "data-b-" would
            // also match "data-" and be restored into both folders.
            if (k !== null && k.startsWith(prefix)) {
                keys.push(k);
            }
        }
    } catch (e) {
        err("data folder: localStorage cannot be read: " + e);
        // The folder is already registered by now, so later syncs still try to store its files.
        return;
    }
    keys.forEach(function(k) {
        const name = k.substring(prefix.length);
        // Only plain file names directly inside the folder are restored; a slash or ".." could
        // lead elsewhere.
        if (name === "" || name.indexOf("/") >= 0 || name === "." || name === "..") {
            return;
        }
        try {
            const binary = atob(localStorage.getItem(k));
            const bytes = new Uint8Array(binary.length);
            for (let j = 0; j < binary.length; j++) {
                // atob yields one character per byte, with codes 0 to 255, so each code is the
                // byte itself.
                bytes[j] = binary.charCodeAt(j);
            }
            FS.writeFile(folder + "/" + name, bytes);
            const st = FS.stat(folder + "/" + name);
            // Noting the restored state keeps the first sync from writing the same content back.
            entry.seen.set(name, st.ino + ":" + st.mtime.getTime() + ":" + st.size);
        } catch (e) {
            err("data folder: the stored file " + name + " could not be restored: " + e);
        }
    });
});

EM_JS(void, skSyncMirrors, (void), {
    const mirror = Module.skMirror;
    if (!mirror) {
        return;
    }
    mirror.folders.forEach(function(entry) {
        let names;
        try {
            names = FS.readdir(entry.folder);
        } catch (e) {
            // A folder that cannot be listed counts as empty, so its stored files are removed
            // below.
            names = [];
        }
        const present = new Set();
        names.forEach(function(name) {
            if (name === "." || name === ".." || name.toLowerCase().endsWith(".png")) {
                return;
            }
            const path = entry.folder + "/" + name;
            let st;
            try {
                st = FS.stat(path);
            } catch (e) {
                return;
            }
            // Leaves out subfolders and devices, including the log devices made by skMakeLog.
            if (!FS.isFile(st.mode)) {
                return;
            }
            present.add(name);
            // Replacing a file changes its inode number and rewriting it changes the time, so even
            // a change that keeps the size is noticed without reading the content.
            const signature = st.ino + ":" + st.mtime.getTime() + ":" + st.size;
            if (entry.seen.get(name) === signature) {
                return;
            }
            // Set before the attempt, so a file that localStorage refuses is reported once per
            // change and not after every frame.
            entry.seen.set(name, signature);
            try {
                const bytes = FS.readFile(path);
                let binary = "";
                // Each byte becomes one call argument, and engines limit how many a call may take.
                // A file of 20000 bytes goes in pieces of 8192, 8192 and 3616.
                for (let j = 0; j < bytes.length; j += 8192) {
                    binary += String.fromCharCode.apply(null, bytes.subarray(j, j + 8192));
                }
                // localStorage holds only text, so the bytes are kept as base64, the form
                // skMirrorFolder decodes.
                localStorage.setItem(entry.prefix + name, btoa(binary));
            } catch (e) {
                err("data folder: " + path + " could not be kept in localStorage: " + e);
            }
        });
        // Only names restored or seen in this session are candidates, so a stored entry that
        // failed to restore is not deleted here.
        Array.from(entry.seen.keys()).forEach(function(name) {
            if (!present.has(name)) {
                entry.seen.delete(name);
                try { localStorage.removeItem(entry.prefix + name); } catch (e) {}
            }
        });
    });
});

EM_JS(void, skMakeLog, (const char* pathText, const char* keyText, int maxLines), {
    const path = UTF8ToString(pathText);
    const key = UTF8ToString(keyText);
    const log = Module.skLog || (Module.skLog = {nextDevice : 0});
    const device = FS.makedev(220, log.nextDevice++);
    let pending = "";
    const append = function(line) {
        try {
            const old = localStorage.getItem(key);
            const lines = old ? old.split("\n") : [];
            lines.push(line);
            if (lines.length > maxLines) {
                // Drops the oldest lines: with a limit of 3 and 4 lines, the first one goes.
                lines.splice(0, lines.length - maxLines);
            }
            localStorage.setItem(key, lines.join("\n"));
        } catch (e) {
            // The flag is shared by all logs, so a full or blocked storage is reported once and
            // not for every line.
            if (!log.reported) {
                log.reported = true;
                err("analytics: localStorage refused a line: " + e);
            }
        }
    };
    FS.registerDevice(device, {
        open : function(stream) { stream.seekable = false; },
        close : function(stream) {},
        read : function() { return 0; },
        write : function(stream, buffer, offset, length) {
            pending += UTF8ArrayToString(buffer.subarray(offset, offset + length), 0, length);
            let cut;
            // A write may hold several lines or part of one: "a\nb" stores "a" and keeps "b" until
            // its newline arrives.
            while ((cut = pending.indexOf("\n")) >= 0) {
                append(pending.substring(0, cut));
                pending = pending.substring(cut + 1);
            }
            // Reports the whole length as written even if storage refused a line, so the writer
            // does not see a failure.
            return length;
        }
    });
    try { FS.unlink(path); } catch (e) {}
    FS.mkdev(path, 384, device);
});
// clang-format on

namespace sk {

void mirrorFolderInLocalStorage(const std::string& folder, const std::string& storagePrefix) {
    skMirrorFolder(folder.c_str(), storagePrefix.c_str());
}

void syncMirroredFolders() {
    skSyncMirrors();
}

void makeLocalStorageLog(const std::string& path, const std::string& storageKey, int maxLines) {
    // With a limit below 1, skMakeLog would drop every line it had just added.
    skMakeLog(path.c_str(), storageKey.c_str(), maxLines < 1 ? 1 : maxLines);
}

} // namespace sk
