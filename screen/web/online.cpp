// The page's side of online play (screen/backend.h): its connections to the server it
// was served by, at /ws on the same origin, with emscripten's WebSocket API; the link
// it was opened with, the seats it keeps and what it shows beside the picture, in
// web/page.js.
#include <emscripten.h>
#include <emscripten/websocket.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "screen/backend.h"
#include "screen/keymap.h"

namespace {

struct Channel {
    EMSCRIPTEN_WEBSOCKET_T socket = 0;  // 0: none
    OnlineChannelState state = OnlineClosed;
};
Channel channels[OnlineChannels];
// The messages received, each with its channel (-1 once its channel is closed), and
// the next one to read.
struct Received {
    int channel;
    std::string text;
};
std::vector<Received> received;
size_t nextReceived = 0;

EM_JS(void, WakeForServer, (), { if (Module.zirvanelWake) Module.zirvanelWake(); });
// The address of the page's own server's WebSocket, or "" for a page opened otherwise.
EM_JS(char*, ServerAddress, (), {
    var address = Module.zirvanelPage.serverAddress();
    var size = lengthBytesUTF8(address) + 1, text = _malloc(size);
    stringToUTF8(address, text, size);
    return text;
});
// The link of the page, "game watch token token ...", or "".
EM_JS(char*, LinkOfPage, (), {
    var link = Module.zirvanelPage.onlineLink();
    var size = lengthBytesUTF8(link) + 1, text = _malloc(size);
    stringToUTF8(link, text, size);
    return text;
});
// Suspends the program until the token is kept in the page's storage.
EM_ASYNC_JS(void, KeepSeatOnPage, (const char* game, const char* token), {
    await Module.zirvanelPage.keepSeat(UTF8ToString(game), UTF8ToString(token));
});
EM_JS(void, ShowInvitationOnPage, (const char* name, const char* game, const char* token), {
    Module.zirvanelPage.showInvitation(UTF8ToString(name), UTF8ToString(game), UTF8ToString(token));
});
EM_JS(void, ShowOnlineStatusOnPage, (const char* lines), { Module.zirvanelPage.showOnlineStatus(UTF8ToString(lines)); });
EM_JS(void, ClearOnlineOnPage, (), { Module.zirvanelPage.clearOnline(); });

int ChannelOf(void* user) { return static_cast<int>(reinterpret_cast<intptr_t>(user)); }

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    channels[ChannelOf(user)].state = OnlineOpen;
    WakeForServer();
    return true;
}

EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* event, void* user) {
    if (event->isText && event->numBytes > 0)
        received.push_back({ChannelOf(user), std::string(reinterpret_cast<const char*>(event->data), event->numBytes - 1)});
    WakeForServer();
    return true;
}

EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent*, void* user) {
    channels[ChannelOf(user)].state = OnlineClosed;
    WakeForServer();
    return true;
}

EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    channels[ChannelOf(user)].state = OnlineClosed;
    WakeForServer();
    return true;
}

bool IsChannel(int channel) { return channel >= 0 && channel < OnlineChannels; }

}  // namespace

bool BackendOnlineOpen(int channel) {
    if (!IsChannel(channel)) return false;
    BackendOnlineClose(channel);
    char* address = ServerAddress();
    const std::string url(address);
    std::free(address);
    if (url.empty() || !emscripten_websocket_is_supported()) return false;
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) return false;
    void* user = reinterpret_cast<void*>(static_cast<intptr_t>(channel));
    emscripten_websocket_set_onopen_callback(socket, user, OnOpen);
    emscripten_websocket_set_onmessage_callback(socket, user, OnMessage);
    emscripten_websocket_set_onclose_callback(socket, user, OnClose);
    emscripten_websocket_set_onerror_callback(socket, user, OnError);
    channels[channel] = {socket, OnlineConnecting};
    return true;
}

OnlineChannelState BackendOnlineState(int channel) { return IsChannel(channel) ? channels[channel].state : OnlineClosed; }

bool BackendOnlineSend(int channel, std::string_view text) {
    if (!IsChannel(channel) || channels[channel].state != OnlineOpen) return false;
    const std::string message(text);
    return emscripten_websocket_send_utf8_text(channels[channel].socket, message.c_str()) == EMSCRIPTEN_RESULT_SUCCESS;
}

bool BackendOnlineReceive(int& channel, std::string& text) {
    while (nextReceived < received.size()) {
        Received& next = received[nextReceived++];
        if (next.channel < 0) continue;
        channel = next.channel;
        text = std::move(next.text);
        return true;
    }
    received.clear();
    nextReceived = 0;
    return false;
}

// A closed channel's messages not yet read are dropped with it.
void BackendOnlineClose(int channel) {
    if (!IsChannel(channel) || channels[channel].socket == 0) return;
    emscripten_websocket_close(channels[channel].socket, 1000, "");
    emscripten_websocket_delete(channels[channel].socket);
    channels[channel] = {};
    for (size_t i = nextReceived; i < received.size(); ++i)
        if (received[i].channel == channel) received[i].channel = -1;
}

bool BackendOnlineLink(OnlineLink& link) {
    char* text = LinkOfPage();
    const std::string words(text);
    std::free(text);
    link = {};
    size_t at = 0;
    for (int field = 0; at < words.size(); ++field) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        at = end + 1;
        if (field == 0) link.game = word;
        else if (field == 1) link.watch = word == "-" ? "" : word;
        else if (link.tokenCount < MaxOnlineTokens) link.tokens[link.tokenCount++] = word;
    }
    return !link.game.empty();
}

// The page plays with the server it came from, and knows its game by its address.
bool BackendUseServer(const OnlineServer&, const OnlineLink&) { return false; }

void BackendKeepSeat(std::string_view game, std::string_view token) {
    KeepSeatOnPage(std::string(game).c_str(), std::string(token).c_str());
}

void BackendShowInvitation(std::string_view name, std::string_view game, std::string_view token) {
    ShowInvitationOnPage(keymap::ToUtf8(name).c_str(), std::string(game).c_str(), std::string(token).c_str());
}

void BackendShowOnlineStatus(std::string_view lines) { ShowOnlineStatusOnPage(keymap::ToUtf8(lines).c_str()); }

void BackendClearOnline() { ClearOnlineOnPage(); }
