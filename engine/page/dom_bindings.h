// The page's objects in a Duktape context: window (the global object),
// document and its elements, style, console, location, timers, events.
// Internal to the library; Page is the way in.
#pragma once

#include <string>

#include "engine/page/page_state.h"

namespace page {

// Binds `state` into the global object of `state->ctx`. Script objects reach
// the state through a hidden pointer on the global object.
void InstallDomBindings(PageState* state);
// Forgets the state: script objects of the page throw a TypeError from then
// on. Timers still pending are cleared with the host.
void RemoveDomBindings(PageState* state);

// Compiles and runs `code` as a script named `url`; an error is reported
// through the console hook and gives false.
bool RunScript(PageState* state, const std::string& code, const std::string& url);

// Dispatches an event of `type` at `target`, bubbling up through its
// ancestors to the document and the window. Handlers are on<type>
// properties, on<type> attributes and addEventListener listeners.
// True when no handler cancelled it (preventDefault, or false returned
// from an on<type> handler). `detail` is the event's detail (a click's
// count).
bool DispatchEvent(PageState* state, const Node* target, const std::string& type, int x, int y,
                   int detail = 0);
// Dispatches an event at the document and then the window (to_document),
// or at the window alone.
void DispatchGlobalEvent(PageState* state, const std::string& type, bool to_document);

// Calls the callback of timer `id`; a one-shot timer is forgotten first.
void RunTimerCallback(PageState* state, int id);

}  // namespace page
