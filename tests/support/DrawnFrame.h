#pragma once
// Input to a web page, as a person gives it, only once the page can take it.
#include "platform/ui/WebView.h"
#include "support/EventLoop.h"

#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <optional>

namespace testsupport {

// The engine drops input to a document that has not been drawn yet, and a document is in the DOM
// before its first frame: two animation frames later one has been drawn.
inline void waitForDrawnFrame(ui::WebView& view)
{
    const auto run = [&view](const QString& script) {
        std::optional<QVariant> value;
        view.evaluateJavaScript(script, [&value](const QVariant& v) { value = v; });
        EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
        return value.value_or(QVariant());
    };
    run(QStringLiteral("window.drawnFrame = false;"
                       "requestAnimationFrame(() => requestAnimationFrame(() => { window.drawnFrame = true; })); true"));
    EXPECT_TRUE(waitUntil([&] { return run(QStringLiteral("window.drawnFrame === true")).toBool(); }));
}

} // namespace testsupport
