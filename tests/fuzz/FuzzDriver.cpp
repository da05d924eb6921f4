// Runs a fuzz target without libFuzzer: every file given on the command line, then a number of
// inputs made by splicing and flipping bytes of those files. The regular build uses it so the
// suite exercises each target; scripts/fuzz builds the same targets with libFuzzer for long runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
using Input = std::vector<uint8_t>;

Input mutate(const std::vector<Input> &seeds, std::mt19937 &random)
{
    Input input = seeds.empty() ? Input() : seeds[random() % seeds.size()];
    const int edits = 1 + int(random() % 8);
    for (int i = 0; i < edits; ++i) {
        switch (random() % 4) {
        case 0: // flip a byte
            if (!input.empty())
                input[random() % input.size()] = uint8_t(random());
            break;
        case 1: // cut a piece out
            if (!input.empty()) {
                const size_t from = random() % input.size();
                input.erase(input.begin() + long(from),
                            input.begin() + long(from + random() % (input.size() - from + 1)));
            }
            break;
        case 2: // splice in a piece of another seed
            if (!seeds.empty()) {
                const Input &other = seeds[random() % seeds.size()];
                if (!other.empty()) {
                    const size_t from = random() % other.size();
                    const size_t length = random() % (other.size() - from + 1);
                    input.insert(input.begin() + long(input.empty() ? 0 : random() % input.size()),
                                 other.begin() + long(from), other.begin() + long(from + length));
                }
            }
            break;
        default: // duplicate a piece
            if (!input.empty()) {
                const size_t from = random() % input.size();
                const Input piece(input.begin() + long(from),
                                  input.begin() +
                                      long(from + random() % (input.size() - from + 1)));
                input.insert(input.begin() + long(random() % input.size()), piece.begin(),
                             piece.end());
            }
            break;
        }
    }
    return input;
}
} // namespace

int main(int argc, char **argv)
{
    long runs = 1000;
    std::vector<Input> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            runs = std::atol(argv[i] + 6);
            continue;
        }
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::cerr << "cannot read seed " << argv[i] << "\n";
            return 1;
        }
        seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    for (const Input &seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    std::mt19937 random(12345);
    for (long i = 0; i < runs; ++i) {
        const Input input = mutate(seeds, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::cout << "fuzz driver: " << seeds.size() << " seeds, " << runs
              << " mutated inputs, clean\n";
    return 0;
}
