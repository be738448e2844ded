#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/CTLine.h"
#include "platform/graphics/detail/Typesetter.h"

namespace textengine {

// The engine's way into the private parts of runs and lines: building them from an
// analysed paragraph (Typesetter.cpp), reading them to draw, and renumbering a
// truncated line's indexes.
struct LineAccess {
    // The line of characters start..end of the paragraph.
    static std::shared_ptr<CTLine> build(const std::shared_ptr<const NSAttributedString>& source,
                                         const Typesetter::Paragraph& p, NSUInteger start,
                                         NSUInteger end);
    static void setRunMetrics(CTRun& run, const Typesetter::Paragraph::Item& item);
    static void setLineMetrics(CTLine& line, const TextAttributes& startAttributes);

    // Truncation.
    static const std::shared_ptr<const NSAttributedString>& source(const CTLine& line) {
        return line.source_;
    }
    static void remap(CTLine& line, NSRange range,
                      const std::function<NSUInteger(NSUInteger)>& map) {
        line.range_ = range;
        for (auto& run : line.runs_) {
            for (NSUInteger& i : run->indices_) i = map(i);
            const NSUInteger a = map(run->range_.location);
            const NSUInteger b = run->range_.length ? map(run->range_.end() - 1) + 1 : a;
            run->range_ = NSMakeRange(std::min(a, b), b > a ? b - a : 0);
        }
    }

    // Drawing.
    static const std::vector<CGPoint>& drawPoints(const CTRun& run) { return run.drawPoints_; }
    static const std::vector<bool>& visible(const CTRun& run) { return run.visible_; }
    static const FontFace* face(const CTRun& run) { return run.face_; }
    static const std::shared_ptr<const TextAttributes>& attributes(const CTRun& run) {
        return run.attributes_;
    }
    static double size(const CTRun& run) { return run.size_; }
};

}  // namespace textengine
