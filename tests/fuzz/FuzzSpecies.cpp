// Category navigation parsing and marker search on arbitrary text.
#include "CSpeciesTree.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList definitions = CSpeciesTree::parseSpecies(text);
    for (const QString &definition : definitions) {
        // Every stored definition has a head, "^" and at least one "name&id," item.
        if (!definition.contains(QLatin1Char('^')) || !definition.endsWith(QLatin1Char(',')))
            __builtin_trap();
    }
    const int from = size > 0 ? int(data[0]) - 64 : 0;
    const QString mid =
        CSpeciesTree::midBetween(text, from, QStringLiteral("<a"), QStringLiteral("a>"));
    if (mid.size() > text.size())
        __builtin_trap();
    return 0;
}
