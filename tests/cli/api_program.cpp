// SPDX-License-Identifier: MIT
// A program outside the tree, built by the install test against the installed header and
// library alone: it finds the gliders of a 5 x 5 box and prints each one's apgcode and move,
// then a line with their number.
#include <quorvex/quorvex.h>

#include <cstdio>
#include <sstream>

namespace {

class Printer : public quorvex::SearchObserver {
public:
    void object_found(const quorvex::Search&, const quorvex::FoundObject& o) override {
        std::printf("%s %s (%d,%d)/%d\n", o.apgcode.c_str(), o.kind_name.c_str(), o.dx, o.dy,
                    o.period);
    }
};

} // namespace

int main() {
    quorvex::SearchSpec spec;
    spec.rows = spec.cols = 5;
    spec.period = 4;
    spec.dx = spec.dy = 1;
    std::vector<quorvex::Error> errors;
    quorvex::SearchPtr search = quorvex::make_search(spec, errors);
    if (!search) {
        std::fprintf(stderr, "%s\n", errors.at(0).message.c_str());
        return 1;
    }
    Printer printer;
    quorvex::Budget half;
    half.objects = 10;
    quorvex::run(*search, half, &printer);
    // The rest from a saved state, as a program that stopped would go on.
    std::stringstream state;
    if (!quorvex::save(*search, state, errors)) return 1;
    quorvex::SearchPtr again = quorvex::load(state, errors);
    if (!again) return 1;
    const quorvex::RunResult r = quorvex::run(*again, quorvex::Budget{}, &printer);
    if (r.end != quorvex::RunEnd::FINISHED) return 1;
    std::printf("%lld objects\n", static_cast<long long>(quorvex::objects_found(*again)));
    return 0;
}
