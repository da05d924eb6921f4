// A page-source library for tests: knows the source of one answer page that the shop's own
// page does not show.
#include <cstring>

extern "C" __attribute__((visibility("default"))) const char *get_source(const char *address)
{
    static const char kPage[] = "<ul><li>\xe6\x89\xb9\xe6\xac\xa1:B2026</li></ul>"; // 批次:B2026
    return address && std::strstr(address, "id=111") ? kPage : "";
}
