// The form encoder against the development server's decoder: fields are the input split at NUL bytes
// (name, value, name, value...). Every field comes back exactly, in order, and the body holds nothing
// that could start another field.

#include "platform/services/HttpClient.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    sk::FormFields fields;
    std::string current;
    std::string name;
    bool haveName = false;
    auto endPart = [&] {
        if (haveName) {
            fields.emplace_back(name, current);
        } else {
            name = current;
        }
        haveName = !haveName;
        current.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            endPart();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    endPart();
    if (haveName) {
        fields.emplace_back(name, "");
    }
    const std::string body = sk::encodeForm(fields);
    for (char c : body) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == '=' || c == '&';
        if (!allowed) {
            std::abort();
        }
    }
    // An empty form is an empty body, which decodes to no field; every other form decodes whole.
    const bool emptyForm = fields.size() == 1 && fields[0].first.empty() && fields[0].second.empty();
    if (!emptyForm && sk::decodeFormBody(body) != fields) {
        std::abort();
    }
    return 0;
}
