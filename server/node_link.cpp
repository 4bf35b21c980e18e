// The nodes' link through Redis: two asynchronous hiredis connections driven by the
// network thread's io_context, one for publishing, one for the subscriptions (a
// subscribed connection takes no other command).
#include "server/node_link.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <boost/asio.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

namespace {

namespace net = boost::asio;

// Keeps two Redis connections alive on the io_context and carries channel messages over them.
// Connect starts both, and the link counts as up only when OnConnected has seen the two succeed;
// it then subscribes to every channel in the shared redisLink.channels. Losing either one drops
// the pair and schedules a new Connect, while the channel set stays and is sent again. Incoming
// replies go through OnSubscription to the caller's events, and Publish reports its count through
// OnPublished. OpenNodeLink must come before the other calls that use the network, since it sets
// the context and the timer.
constexpr auto RetryWait = std::chrono::seconds(1);

// hiredis' wishes to read and write, as waits on the connection's socket.
struct SocketWatch {
    // Null once hiredis has cleaned up its context. A wait may still finish after that, so its
    // handler tests this before touching the context.
    redisAsyncContext* redis;
    net::posix::stream_descriptor socket;
    // The want flags hold what hiredis last asked for; reading and writing tell whether a wait is
    // pending. They are apart because hiredis may withdraw a wish while the wait for it is still
    // running.
    bool wantRead = false, wantWrite = false, reading = false, writing = false;
    SocketWatch(net::io_context& context, redisAsyncContext* redis) : redis(redis), socket(context, redis->c.fd) {}
};

// The one state of the link, changed without a lock because everything runs on the network thread.
// Publisher and subscriber are either both set or both null between calls, and a callback from a
// context that is neither of them is ignored.
struct Link {
    net::io_context* context = nullptr;
    std::string host;
    int port = 0;
    NodeLinkEvents events;
    redisAsyncContext* publisher = nullptr;
    redisAsyncContext* subscriber = nullptr;
    int connected = 0;  // of the two
    std::set<std::pair<ChannelKind, std::string>> channels;
    std::unique_ptr<net::steady_timer> retry;
    bool closing = false;
} redisLink;

// The socket watches are kept alive by their pending waits and by this reference,
// dropped when hiredis cleans up.
void WaitToRead(const std::shared_ptr<SocketWatch>& watch) {
    // hiredis may ask to read again while a wait is pending; the flag keeps it to one wait at a
    // time.
    if (watch->reading || !watch->redis) return;
    watch->reading = true;
    watch->socket.async_wait(net::posix::stream_descriptor::wait_read, [watch](boost::system::error_code error) {
        watch->reading = false;
        // The wish may have been withdrawn, or the context freed, while the wait was pending.
        if (error || !watch->redis || !watch->wantRead) return;
        redisAsyncHandleRead(watch->redis);
        // The call above can free the context through a callback, which makes watch->redis null,
        // hence the second test. When hiredis asked again during that call, a wait is already
        // pending and WaitToRead returns at once.
        if (watch->redis && watch->wantRead) WaitToRead(watch);
    });
}

void WaitToWrite(const std::shared_ptr<SocketWatch>& watch) {
    if (watch->writing || !watch->redis) return;
    watch->writing = true;
    watch->socket.async_wait(net::posix::stream_descriptor::wait_write, [watch](boost::system::error_code error) {
        watch->writing = false;
        if (error || !watch->redis || !watch->wantWrite) return;
        redisAsyncHandleWrite(watch->redis);
        if (watch->redis && watch->wantWrite) WaitToWrite(watch);
    });
}

std::shared_ptr<SocketWatch>& WatchOf(void* data) { return *static_cast<std::shared_ptr<SocketWatch>*>(data); }

void AttachToNetwork(redisAsyncContext* redis) {
    // hiredis carries one void pointer, so a shared_ptr is itself put on the heap for it. The
    // cleanup hook deletes that holder; the watch lives on until its last pending wait has ended.
    redis->ev.data = new std::shared_ptr<SocketWatch>(std::make_shared<SocketWatch>(*redisLink.context, redis));
    redis->ev.addRead = [](void* data) {
        WatchOf(data)->wantRead = true;
        WaitToRead(WatchOf(data));
    };
    redis->ev.delRead = [](void* data) { WatchOf(data)->wantRead = false; };
    redis->ev.addWrite = [](void* data) {
        WatchOf(data)->wantWrite = true;
        WaitToWrite(WatchOf(data));
    };
    redis->ev.delWrite = [](void* data) { WatchOf(data)->wantWrite = false; };
    redis->ev.cleanup = [](void* data) {
        auto* held = static_cast<std::shared_ptr<SocketWatch>*>(data);
        (*held)->redis = nullptr;
        // hiredis closes the socket itself: the waits end, the descriptor is let go.
        (*held)->socket.release();
        // Only hiredis' reference goes here; a handler still waiting has its own copy and finds
        // redis null.
        delete held;
    };
}

std::string ChannelName(ChannelKind kind, std::string_view id) {
    const char* prefix = kind == ChannelKind::Game ? "zirvanel:game:" : kind == ChannelKind::Owner ? "zirvanel:owner:" : "zirvanel:node:";
    return prefix + std::string(id);
}

// The reverse of ChannelName. The id is a view into name, so it lasts only as long as the reply it
// was read from; a name with none of the three prefixes gives false.
bool ReadChannelName(std::string_view name, ChannelKind& kind, std::string_view& id) {
    constexpr std::pair<std::string_view, ChannelKind> prefixes[] = {
        {"zirvanel:game:", ChannelKind::Game}, {"zirvanel:owner:", ChannelKind::Owner}, {"zirvanel:node:", ChannelKind::Node}};
    for (const auto& [prefix, which] : prefixes)
        if (name.starts_with(prefix)) {
            kind = which;
            id = name.substr(prefix.size());
            return true;
        }
    return false;
}

void Connect();

void ScheduleRetry() {
    // Closing destroys the timer, so it must not be touched after that.
    if (redisLink.closing) return;
    // Setting a new expiry cancels a wait already pending, whose handler then gets an error and
    // does not connect: two calls in a row lead to one attempt.
    redisLink.retry->expires_after(RetryWait);
    redisLink.retry->async_wait([](boost::system::error_code error) {
        if (!error) Connect();
    });
}

// One connection gone: the other is closed too, and both are made again in a while.
void OnGone(const redisAsyncContext* gone) {
    // Read before the count is reset, so the loss is reported once for a link that was up, and
    // failed attempts while Redis is away stay quiet.
    const bool wasUp = redisLink.connected == 2;
    if (gone == redisLink.publisher) redisLink.publisher = nullptr;
    if (gone == redisLink.subscriber) redisLink.subscriber = nullptr;
    redisLink.connected = 0;
    redisAsyncContext* other = redisLink.publisher ? redisLink.publisher : redisLink.subscriber;
    // Both pointers are cleared before the other connection is closed, so that its late callbacks
    // no longer match and are ignored.
    redisLink.publisher = redisLink.subscriber = nullptr;
    if (other) redisAsyncDisconnect(other);  // its own OnGone finds nothing left to do
    if (wasUp && !redisLink.closing) std::fprintf(stderr, "zirvanel-server: redis: the link to the other nodes is lost\n");
    if (gone) ScheduleRetry();
}

void OnSubscription(redisAsyncContext*, void* replyData, void*);

void SendSubscribe(ChannelKind kind, std::string_view id) {
    const std::string name = ChannelName(kind, id);
    // %b takes a pointer and a length, so an id with blanks or zero bytes stays one argument of
    // the command.
    redisAsyncCommand(redisLink.subscriber, OnSubscription, nullptr, "SUBSCRIBE %b", name.data(), name.size());
}

void OnSubscription(redisAsyncContext*, void* replyData, void*) {
    auto* reply = static_cast<redisReply*>(replyData);
    // hiredis calls with a null reply when the connection ends. Otherwise a reply has three
    // elements: what happened, the channel, and the text or a count of subscriptions.
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements < 3) return;
    const std::string_view what(reply->element[0]->str ? reply->element[0]->str : "", reply->element[0]->len);
    const redisReply* channel = reply->element[1];
    if (channel->type != REDIS_REPLY_STRING) return;
    ChannelKind kind;
    std::string_view id;
    if (!ReadChannelName(std::string_view(channel->str, channel->len), kind, id)) return;
    if (what == "message" && reply->element[2]->type == REDIS_REPLY_STRING) {
        if (redisLink.events.message) redisLink.events.message(kind, id, std::string_view(reply->element[2]->str, reply->element[2]->len));
    } else if (what == "subscribe") {
        if (redisLink.events.listening) redisLink.events.listening(kind, id);
    } else if (what == "unsubscribe" && redisLink.channels.count({kind, std::string(id)})) {
        // Listened to again before the end of the last subscription was confirmed:
        // hiredis forgets the channel with that confirmation, so it is asked again.
        SendSubscribe(kind, id);
    }
}

void OnConnected(const redisAsyncContext* redis, int status) {
    // A connection given up already (its pair failed first) is nothing to act on.
    if (redis != redisLink.publisher && redis != redisLink.subscriber) return;
    if (status != REDIS_OK) {
        // hiredis frees a connection that failed to connect after this, without calling
        // the disconnect callback.
        if (redis == redisLink.publisher) redisLink.publisher = nullptr;
        if (redis == redisLink.subscriber) redisLink.subscriber = nullptr;
        // The failed connection's pointer is cleared above, so OnGone closes only its partner and
        // not a context hiredis is about to free. Given null, OnGone sets no timer, and the retry
        // is scheduled here.
        OnGone(nullptr);
        ScheduleRetry();
        return;
    }
    // The first of the two to connect only raises the count to 1. The second makes it 2, and then
    // every channel gathered so far is subscribed, including those asked for while the link was
    // down.
    if (++redisLink.connected < 2) return;
    std::fprintf(stderr, "zirvanel-server: redis: linked to the other nodes\n");
    for (const auto& [kind, id] : redisLink.channels) SendSubscribe(kind, id);
}

void OnDisconnected(const redisAsyncContext* redis, int) {
    if (redis != redisLink.publisher && redis != redisLink.subscriber) return;
    OnGone(redis);
}

// Starts one connection without waiting for it; success or failure is told later to OnConnected.
// Null means that it could not even be started.
redisAsyncContext* ConnectOne() {
    redisAsyncContext* redis = redisAsyncConnect(redisLink.host.c_str(), redisLink.port);
    if (!redis) return nullptr;
    if (redis->err) {
        redisAsyncFree(redis);
        return nullptr;
    }
    AttachToNetwork(redis);
    redisAsyncSetConnectCallback(redis, OnConnected);
    redisAsyncSetDisconnectCallback(redis, OnDisconnected);
    // Queued before any other command, so Redis sees the password ahead of the first SUBSCRIBE or
    // PUBLISH.
    if (const char* password = std::getenv("ZIRVANEL_REDIS_PASSWORD"); password && *password)
        redisAsyncCommand(redis, nullptr, nullptr, "AUTH %s", password);
    return redis;
}

void Connect() {
    // Does nothing while a pair exists, so a late timer cannot open a second one.
    if (redisLink.closing || redisLink.publisher || redisLink.subscriber) return;
    redisLink.connected = 0;
    redisLink.publisher = ConnectOne();
    redisLink.subscriber = redisLink.publisher ? ConnectOne() : nullptr;
    if (!redisLink.subscriber) {
        if (redisLink.publisher) redisAsyncFree(redisLink.publisher);
        redisLink.publisher = nullptr;
        ScheduleRetry();
    }
}

struct Published {
    std::function<void(long long)> done;
};

void OnPublished(redisAsyncContext*, void* replyData, void* data) {
    // Takes back the object that Publish gave to hiredis, so it is freed on every path. A null or
    // error reply counts as no listeners, and done is still called.
    std::unique_ptr<Published> published(static_cast<Published*>(data));
    auto* reply = static_cast<redisReply*>(replyData);
    const long long listeners = reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0;
    if (published && published->done) published->done(listeners);
}

}  // namespace

bool ReadRedisAddress(std::string_view text, std::string& host, int& port) {
    if (!text.starts_with("redis://")) return false;
    text.remove_prefix(8);
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    size_t colon;
    if (text.starts_with("[")) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host.assign(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        host.assign(text.substr(0, colon));
        // Without brackets a further colon would leave it unclear where the port begins; a user
        // part or a path is refused too.
        if (host.find_first_of(":/@") != std::string::npos) return false;
    }
    const std::string_view digits = text.substr(colon + 1);
    if (host.empty() || digits.empty() || digits.size() > 5) return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return false;
    port = n;
    return true;
}

void OpenNodeLink(net::io_context& context, const std::string& host, int port, NodeLinkEvents events) {
    redisLink.context = &context;
    redisLink.host = host;
    redisLink.port = port;
    redisLink.events = std::move(events);
    redisLink.retry = std::make_unique<net::steady_timer>(context);
    Connect();
}

void CloseNodeLink() {
    redisLink.closing = true;
    if (redisLink.retry) redisLink.retry->cancel();
    // The pointers are emptied first: freeing a connection runs its callbacks, and these must find
    // a context that is no longer the link's, or they would begin a reconnection.
    redisAsyncContext* publisher = std::exchange(redisLink.publisher, nullptr);
    redisAsyncContext* subscriber = std::exchange(redisLink.subscriber, nullptr);
    if (publisher) redisAsyncFree(publisher);
    if (subscriber) redisAsyncFree(subscriber);
    redisLink.connected = 0;
    redisLink.retry.reset();
}

bool NodeLinkUp() { return redisLink.connected == 2; }

void Listen(ChannelKind kind, std::string_view id) {
    // A channel already in the set is not subscribed again. A new one is recorded even while the
    // link is down, and OnConnected sends it later.
    if (!redisLink.channels.emplace(kind, std::string(id)).second) return;
    if (NodeLinkUp()) SendSubscribe(kind, id);
}

void StopListening(ChannelKind kind, std::string_view id) {
    if (redisLink.channels.erase({kind, std::string(id)}) == 0 || !NodeLinkUp()) return;
    const std::string name = ChannelName(kind, id);
    // No callback is needed here: the confirmation comes to OnSubscription, which subscribes again
    // if the channel has returned to the set meanwhile.
    redisAsyncCommand(redisLink.subscriber, nullptr, nullptr, "UNSUBSCRIBE %b", name.data(), name.size());
}

void Publish(ChannelKind kind, std::string_view id, std::string_view text, std::function<void(long long)> done) {
    if (!NodeLinkUp()) {
        if (done) done(0);
        return;
    }
    const std::string name = ChannelName(kind, id);
    auto* published = new Published{std::move(done)};
    if (redisAsyncCommand(redisLink.publisher, OnPublished, published, "PUBLISH %b %b", name.data(), name.size(), text.data(),
                          text.size()) != REDIS_OK) {
        // A refused command never reaches OnPublished, so the object is freed here and done is
        // told 0.
        std::unique_ptr<Published> dropped(published);
        if (dropped->done) dropped->done(0);
    }
}
