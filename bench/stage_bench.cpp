// The stage: card layout and drawing per status, one composed paint of a
// full stage beside the plain copy no paint can beat, and the memory a
// status costs beyond the bounded card caches.
#include "core/stage/card_layout.h"
#include "core/stage/stage_plan.h"
#include "player/card_font.h"
#include "stage/card_renderer.h"
#include "stage/stage_painter.h"
#include "player/status_record.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Rendering needs a GUI application; the benchmarks share one, made on
// first use on the offscreen platform.
void EnsureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "kalvex-bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// A status of 140 characters, Japanese with a few half-width words.
std::u16string JapaneseStatus(int variant) {
    std::u16string text =
        u"今日は朝から雨が降っていたけれど、午後になって晴れてきたので近所の公園まで散歩に出かけた"
        u"。"
        u"桜の花はもう散り始めていて、地面が薄い桃色に染まっている。ベンチに座って本を読んでいたら"
        u"、"
        u"子どもたちが走り回る声が聞こえてきて、なんだか懐かしい気持ちになった。";
    text += u" #" + std::u16string(1, static_cast<char16_t>(u'0' + variant % 10));
    text.resize(140, u'。');
    return text;
}

const CardFont& BenchFont() {
    EnsureGuiApplication();
    static const CardFont font(DefaultCardFontDescription());
    return font;
}

void CardLayoutBench(benchmark::State& state) {
    const std::u16string text = JapaneseStatus(0);
    for (auto _ : state) {
        CardLayout layout = LayoutCard(text);
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(CardLayoutBench)->Name("card/layout");

void CardRenderBench(benchmark::State& state) {
    const CardFont& font = BenchFont();
    const std::u16string text = JapaneseStatus(0);
    const std::u16string name = u"山田 太郎";
    for (auto _ : state) {
        const CardLayout layout = LayoutCard(text);
        QImage card = RenderCard(text, layout, name, font, 1.0);
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(CardRenderBench)->Name("card/render")->Unit(benchmark::kMicrosecond);

// An 1100 x 800 stage of 140-character statuses with 73 x 73 icons.
class BenchStage {
  public:
    static constexpr QSize kSize{1100, 800};

    explicit BenchStage(int count) {
        const CardFontHandle font = std::make_shared<const CardFont>(BenchFont().Font());
        for (int i = 0; i < count; ++i) {
            auto status = std::make_unique<StatusRecord>();
            status->m_text = JapaneseStatus(i);
            status->m_layout = LayoutCard(status->m_text);
            status->m_authorName = u"山田 太郎";
            status->m_font = font;
            status->m_cardKey = static_cast<uint64_t>(i) + 1;
            m_statuses.push_back(std::move(status));
        }
        for (int i = 0; i < 8; ++i) {
            QImage icon(73, 73, QImage::Format_RGB32);
            icon.fill(QColor::fromHsv(i * 45, 200, 220));
            m_icons.push_back(icon);
        }
        m_painter.Configure(kSize.height(), 1.0);
    }

    // The entries of a paint with the first column at `top`, shifted by `offset`.
    const std::vector<StageEntry>& Entries(int top, int offset) {
        PlanStage(top, offset, m_statuses.size(), kSize.height(), m_plan);
        m_entries.clear();
        for (const CardPlacement& placement : m_plan) {
            const StatusRecord& status = *m_statuses[static_cast<size_t>(placement.index)];
            m_entries.push_back({placement, &status, &status.m_authorName,
                                 m_icons[static_cast<size_t>(placement.index) % m_icons.size()]});
        }
        return m_entries;
    }

    StagePainter& Painter() { return m_painter; }
    const std::vector<CardPlacement>& Plan() const { return m_plan; }

  private:
    std::deque<std::unique_ptr<StatusRecord>> m_statuses;
    std::vector<QImage> m_icons;
    StagePainter m_painter;
    std::vector<CardPlacement> m_plan;
    std::vector<StageEntry> m_entries;
};

// Copies the back buffer to the target as a paint does.
void CopyToTarget(const QImage& back, QImage& target) {
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), back);
}

// One full paint with a warm cache: the stage moved by a pixel since the
// last paint, so the back buffer is composed again, then copied.
void StagePaintBench(benchmark::State& state) {
    BenchStage stage(40);
    QImage target(BenchStage::kSize, QImage::Format_RGB32);
    int offset = 0;
    CopyToTarget(stage.Painter().Compose(BenchStage::kSize, stage.Entries(0, 1)), target);
    CopyToTarget(stage.Painter().Compose(BenchStage::kSize, stage.Entries(0, 0)), target);
    for (auto _ : state) {
        offset ^= 1;
        CopyToTarget(stage.Painter().Compose(BenchStage::kSize, stage.Entries(0, offset)), target);
    }
    int full = 0;
    for (const CardPlacement& placement : stage.Plan()) {
        full += placement.preview ? 0 : 1;
    }
    state.counters["full"] = full;
    state.counters["preview"] = static_cast<double>(stage.Plan().size()) - full;
}
BENCHMARK(StagePaintBench)->Name("stage/paint")->Unit(benchmark::kMicrosecond);

// A repaint of a stage at rest: nothing changed, so only the copy is done.
void StageRestBench(benchmark::State& state) {
    BenchStage stage(40);
    QImage target(BenchStage::kSize, QImage::Format_RGB32);
    CopyToTarget(stage.Painter().Compose(BenchStage::kSize, stage.Entries(0, 0)), target);
    for (auto _ : state) {
        CopyToTarget(stage.Painter().Compose(BenchStage::kSize, stage.Entries(0, 0)), target);
    }
}
BENCHMARK(StageRestBench)->Name("stage/paint-at-rest")->Unit(benchmark::kMicrosecond);

// The floor: one plain copy of the same back buffer to the target.
void StageCopyLimitBench(benchmark::State& state) {
    BenchStage stage(40);
    QImage target(BenchStage::kSize, QImage::Format_RGB32);
    const QImage back = stage.Painter().Compose(BenchStage::kSize, stage.Entries(0, 0));
    for (auto _ : state) {
        CopyToTarget(back, target);
    }
}
BENCHMARK(StageCopyLimitBench)->Name("stage/copy-limit")->Unit(benchmark::kMicrosecond);

// Heap bytes held per status after 2555 records of 140 characters were
// added and the whole list was scrolled through, not counting the bounded
// caches (reported on their own).
void StageMemoryBench(benchmark::State& state) {
    constexpr int kCount = 2555;
    BenchFont();
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        {
            BenchStage stage(kCount);
            for (int top = 0; top < kCount; ++top) {
                stage.Painter().Compose(BenchStage::kSize, stage.Entries(top, 0));
            }
            const size_t held = mallinfo2().uordblks - before;
            const size_t cached = stage.Painter().CachedBytes();
            const size_t back = stage.Painter().BackBufferBytes();
            state.counters["bytes_per_status"] = static_cast<double>(held - cached - back) / kCount;
            state.counters["cache_bytes"] = static_cast<double>(cached);
        }
    }
}
BENCHMARK(StageMemoryBench)->Name("stage/memory")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
