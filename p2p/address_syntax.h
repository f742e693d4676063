#pragma once
// Whether aria2 can make a download of an address at all, judged without aria2: the engine holds
// queued downloads itself and hands them to aria2 only when they may run, yet an address aria2 would
// refuse still fails its task as soon as the task is made, as it did when every task went to aria2 at
// once.
//
// aria2 refuses an address whose host part it cannot split: nothing after "scheme://", an empty user
// name or host, an IPv6 host without its closing bracket or followed by anything but a port, a port
// that is empty, not a number or over 65535. It takes much else that can never be fetched (a host with
// spaces, a bracketed host that is no IPv6 address): those fail when they are tried.
#include <string_view>

namespace morvalin::p2p {

// `url` must start with a scheme and "://" (p2p/aria2_options.h checks the scheme).
bool HostPartSplits(std::string_view url);

}  // namespace morvalin::p2p
