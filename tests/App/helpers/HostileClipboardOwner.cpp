// A clipboard owner that misbehaves the way broken or hostile X clients do, for the
// reliability tests. It speaks raw XCB, since a toolkit would answer correctly.
//   silent                 owns CLIPBOARD and never answers a request
//   targets COUNT TEXT     offers COUNT made-up targets besides UTF8_STRING (which gives TEXT)
//   wrong-type TEXT        answers UTF8_STRING with 32-bit atoms, STRING correctly with TEXT
//   bad-incr TEXT          starts an incremental transfer of text/rtf and stalls after one
//                          piece; UTF8_STRING gives TEXT
//   huge MIB               offers a text of MIB mebibytes through an incremental transfer
// Prints "ready" once it owns the clipboard and "request TARGET" for every request it gets,
// "stalled" when it stops a transfer on purpose. Ends when it loses the clipboard.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

xcb_atom_t atom(const std::string& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

std::string nameOf(xcb_atom_t a)
{
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply))) : "";
    std::free(reply);
    return name;
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

void answer(const xcb_selection_request_event_t& request, xcb_atom_t type, uint8_t format, const void* data,
            uint32_t units)
{
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, format, units, data);
    notify(request, property);
}

// One incremental transfer in progress, to one requestor's property.
struct Transfer {
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0;
    xcb_atom_t type = 0;
    std::string data;
    size_t total = 0;     // bytes to send (generated when data is empty)
    size_t sent = 0;
    size_t stallAfter = 0; // 0: never
    bool finished = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const std::string mode = argv[1];
    const std::string text = argc > 3 ? argv[3] : argc > 2 ? argv[2] : "";
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targetsAtom = atom("TARGETS");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t incr = atom("INCR");
    const xcb_atom_t rtf = atom("text/rtf");

    std::vector<xcb_atom_t> offered{targetsAtom, utf8};
    if (mode == "targets") {
        const int count = std::atoi(argv[2]);
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (int i = 0; i < count; ++i) {
            const std::string name = "application/x-pastrelo-noise-" + std::to_string(i);
            cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()));
        }
        for (const auto& cookie : cookies) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
            if (reply)
                offered.push_back(reply->atom);
            std::free(reply);
        }
    } else if (mode == "wrong-type") {
        offered.push_back(XCB_ATOM_STRING);
    } else if (mode == "bad-incr") {
        offered = {targetsAtom, rtf, utf8};
    }

    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    if (!owner || owner->owner != window)
        return 1;
    std::free(owner);
    say("ready");

    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers;
    const auto sendPiece = [&](Transfer& t) {
        if (t.stallAfter && t.sent >= t.stallAfter) {
            say("stalled");
            return;
        }
        const size_t piece = std::min<size_t>(256 * 1024, t.total - t.sent);
        std::string bytes = t.data.empty() ? std::string(piece, 'x') : t.data.substr(t.sent, piece);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        xcb_flush(c);
        t.sent += piece;
        if (piece == 0)
            t.finished = true;
    };

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
            const auto found = transfers.find({p->window, p->atom});
            if (p->state == XCB_PROPERTY_DELETE && found != transfers.end()) {
                sendPiece(found->second);
                if (found->second.finished)
                    transfers.erase(found);
            }
        }
        if (kind == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            say("request " + nameOf(request.target));
            if (mode == "silent") {
                // never answers
            } else if (request.target == targetsAtom) {
                answer(request, XCB_ATOM_ATOM, 32, offered.data(), static_cast<uint32_t>(offered.size()));
            } else if (request.target == utf8 && mode == "wrong-type") {
                answer(request, XCB_ATOM_ATOM, 32, offered.data(), static_cast<uint32_t>(offered.size()));
            } else if (request.target == XCB_ATOM_STRING && mode == "wrong-type") {
                answer(request, XCB_ATOM_STRING, 8, text.data(), static_cast<uint32_t>(text.size()));
            } else if ((request.target == utf8 && mode == "huge") || (request.target == rtf && mode == "bad-incr")) {
                Transfer t;
                t.requestor = request.requestor;
                t.property = request.property;
                t.type = request.target == rtf ? rtf : utf8;
                if (mode == "huge") {
                    t.total = size_t(std::atoi(argv[2])) << 20;
                } else {
                    t.data = "{\\rtf1\\ansi " + std::string(4000, 'r') + "}";
                    t.total = t.data.size();
                    t.stallAfter = 1000;
                }
                const uint32_t announced = static_cast<uint32_t>(std::min<size_t>(t.total, 0xFFFFFFFFu));
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
                transfers[{t.requestor, t.property}] = t;
                answer(request, incr, 32, &announced, 1);
            } else if (request.target == utf8) {
                answer(request, utf8, 8, text.data(), static_cast<uint32_t>(text.size()));
            } else {
                notify(request, XCB_ATOM_NONE);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
