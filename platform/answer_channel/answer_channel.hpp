#pragma once
// The channel that carries large answers from the shell to the page. A script-message reply
// carries its text across WebKit's processes slowly (a preview of tens of megabytes takes half a
// second or more), and so does a load from the application's own scheme, which arrives in 8 KiB
// pieces. So the shell writes a large answer into a sealed memory file and sends it to the web
// process, where a small module of ours (the web process extension beside the executable) makes
// it into a string of the page and hands it to the page's transport under the answer's ticket;
// the script-message reply then names only the ticket.

namespace morvane::shell {

// The user message that carries one answer: parameters "(s)" (the ticket) and one descriptor (a
// memory file holding the answer's UTF-8 text, nothing else).
inline constexpr const char* kAnswerMessageName = "morvane:answer";

// The folder of the web process extension, relative to the application's resource folder.
inline constexpr const char* kAnswerChannelFolder = "web-process";
inline constexpr const char* kAnswerChannelModule = "libmorvane-answer-channel.so";

}  // namespace morvane::shell
