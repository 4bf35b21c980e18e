// The server's address and the page's links, read and written (screen/online_link.h).
#include "screen/online_link.h"

#include "server/protocol.h"

namespace {

// A port of one to five digits, 1..65535.
bool ReadPort(std::string_view text, int& port) {
    // At most five digits keep n at 99999 or below, so the sum cannot overflow; the range test
    // then refuses 0 or 70000. Leading zeros pass: "00080" reads as 80.
    if (text.empty() || text.size() > 5) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return false;
    port = n;
    return true;
}

// A host name or address: letters, digits, dots and hyphens; an IPv6 address between
// brackets, of hex digits, colons and dots.
bool ReadHost(std::string_view text, std::string& host) {
    // The brackets are not stored. The unbracketed form below admits no colon, so a colon in a
    // stored host marks the bracketed form, and ServerHostName puts the brackets back by that
    // sign.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
        if (text.empty()) return false;
        for (char c : text)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
                return false;
        host = text;
        return true;
    }
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-'))
            return false;
    host = text;
    return true;
}

// HOST:PORT, or HOST alone when a port is given for it (0: none, the port is needed).
bool ReadAuthority(std::string_view text, int defaultPort, OnlineServer& server) {
    // A bracketed host ends after its ']', so that its own colons are not taken for the port's. A
    // '[' never closed gives npos + 1, which wraps to 0 and is refused below. With neither bracket
    // nor colon, hostEnd is npos and the whole text is the host.
    const size_t hostEnd = text.substr(0, 1) == "[" ? text.find(']') + 1 : text.find(':');
    const std::string_view host = text.substr(0, hostEnd);
    // substr throws when it starts past the end, so an npos must not reach it.
    const std::string_view rest = hostEnd >= text.size() ? std::string_view() : text.substr(hostEnd);
    OnlineServer read;
    if (hostEnd == 0 || !ReadHost(host, read.host)) return false;
    // The default stands in only for a port left out entirely: after "host:" rest is ":", and
    // ReadPort refuses the empty text.
    if (rest.empty() && defaultPort > 0) {
        read.port = defaultPort;
    } else if (rest.empty() || rest.front() != ':' || !ReadPort(rest.substr(1), read.port)) {
        return false;
    }
    server.host = read.host;
    server.port = read.port;
    return true;
}

// "name=value" with the name asked for and a secret for its value.
bool ReadPair(std::string_view pair, std::string_view name, std::string& value) {
    // The exact length comes first: it keeps the index of '=' inside pair, and it refuses a value
    // with anything after it, such as another '&' part.
    if (pair.size() != name.size() + 1 + SecretLength || pair.substr(0, name.size()) != name ||
        pair[name.size()] != '=')
        return false;
    const std::string_view secret = pair.substr(name.size() + 1);
    if (!IsSecretText(secret)) return false;
    value = secret;
    return true;
}

// The page's folder: its path up to the last slash, without a query.
bool ReadFolder(std::string_view path, std::string& folder) {
    // The query goes first, since a slash in it would pass for the path's last: "/jeu/page?x=/a"
    // becomes "/jeu/page", then "/jeu/".
    if (const size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
    path = path.substr(0, path.rfind('/') + 1);
    for (char c : path)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\\' || static_cast<unsigned char>(c) >= 127)
            return false;
    folder = path;
    return true;
}

}  // namespace

// The result is built in a local and copied out at the end, so a refused text leaves the caller's
// server as it was. Without the https prefix a port is required and no path is accepted.
bool ReadServerOption(std::string_view text, OnlineServer& server) {
    constexpr std::string_view Secure = "https://";
    OnlineServer read;
    if (text.substr(0, Secure.size()) == Secure) {
        // https://HOST[:PORT], with the page's folder after it when it is given.
        text.remove_prefix(Secure.size());
        const size_t slash = text.find('/');
        if (!ReadAuthority(text.substr(0, slash), 443, read)) return false;
        read.secure = true;
        if (slash != std::string_view::npos && !ReadFolder(text.substr(slash), read.folder)) return false;
    } else if (!ReadAuthority(text, 0, read)) {
        return false;
    }
    server = read;
    return true;
}

// Cuts the text from the outside in: scheme, fragment after '#', then host and folder at the first
// slash, which must be there. Both outputs are written only once every part has been accepted.
bool ReadOnlineLink(std::string_view text, OnlineServer& server, OnlineLink& link) {
    constexpr std::string_view Plain = "http://", Secure = "https://";
    const bool secure = text.substr(0, Secure.size()) == Secure;
    if (!secure && text.substr(0, Plain.size()) != Plain) return false;
    text.remove_prefix(secure ? Secure.size() : Plain.size());
    const size_t hash = text.find('#');
    if (hash == std::string_view::npos) return false;
    const std::string_view before = text.substr(0, hash), fragment = text.substr(hash + 1);
    const size_t slash = before.find('/');
    if (slash == std::string_view::npos) return false;
    OnlineServer read;
    if (!ReadAuthority(before.substr(0, slash), secure ? 443 : 80, read)) return false;
    read.secure = secure;
    if (!ReadFolder(before.substr(slash), read.folder)) return false;

    OnlineLink found;
    const size_t amp = fragment.find('&');
    if (!ReadPair(fragment.substr(0, amp), "partie", found.game)) return false;
    // A second part, once begun by '&', must be a whole token or watch pair: a bare '&' at the end
    // refuses the link.
    if (amp != std::string_view::npos) {
        const std::string_view second = fragment.substr(amp + 1);
        std::string secret;
        if (ReadPair(second, "jeton", secret)) {
            found.tokens[0] = secret;
            found.tokenCount = 1;
        } else if (!ReadPair(second, "regarder", found.watch)) {
            return false;
        }
    }
    server = read;
    link = found;
    return true;
}

// The scheme counts as well: one host, port and folder with and without TLS are two servers.
bool SameServer(const OnlineServer& a, const OnlineServer& b) {
    return a.host == b.host && a.port == b.port && a.folder == b.folder && a.secure == b.secure;
}

std::string ServerHostName(const OnlineServer& server) {
    const bool six = server.host.find(':') != std::string::npos;
    return six ? "[" + server.host + "]" : server.host;
}

std::string ServerHostPort(const OnlineServer& server) {
    return ServerHostName(server) + ":" + std::to_string(server.port);
}

// ReadFolder keeps the closing slash, so "/jeu/" gives "/jeu/ws".
std::string ServerSocketPath(const OnlineServer& server) { return server.folder + "ws"; }

std::string OnlineLinkText(const OnlineServer& server, std::string_view game, std::string_view key,
                           std::string_view secret) {
    // The port left out where it is the scheme's own, as a browser shows the address.
    const bool ownPort = server.port == (server.secure ? 443 : 80);
    // Port 443 is left out under https but written under http, and 80 the other way round;
    // ReadOnlineLink fills in the same defaults when it reads the link back.
    std::string text = (server.secure ? "https://" : "http://") +
                       (ownPort ? ServerHostName(server) : ServerHostPort(server)) + server.folder + "#partie=" + std::string(game);
    if (!key.empty()) text += "&" + std::string(key) + "=" + std::string(secret);
    return text;
}
