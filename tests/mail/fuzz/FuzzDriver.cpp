// Runs the fuzz target without libFuzzer: on the files named as arguments, or on random
// inputs made of reply-like pieces when there are none. Used where clang's libFuzzer is not
// the compiler, and as the short run of the test suite.
#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
QByteArray randomInput()
{
    static const char *const pieces[] = {"250", "220", "334", "535", "-", " ", "\r\n", "\n",
                                         "\r", "ok", "2", "-\n", "354 go\r\n", ""};
    constexpr int count = int(sizeof(pieces) / sizeof(pieces[0]));
    QByteArray input;
    const int parts = std::rand() % 40;
    for (int i = 0; i < parts; ++i) {
        if (std::rand() % 5 == 0)
            input += char(std::rand() % 256);
        else
            input += pieces[std::rand() % count];
    }
    return input;
}

void run(const QByteArray &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                           size_t(input.size()));
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) != "--random") {
        for (int i = 1; i < argc; ++i) {
            QFile file(QString::fromLocal8Bit(argv[i]));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 1;
            }
            run(file.readAll());
        }
        return 0;
    }
    const int iterations = argc > 2 ? std::atoi(argv[2]) : 20000;
    std::srand(1);
    for (int i = 0; i < iterations; ++i)
        run(randomInput());
    std::printf("%d random inputs read\n", iterations);
    return 0;
}
