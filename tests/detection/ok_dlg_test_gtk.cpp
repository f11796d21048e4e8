// The detection library's prompt on Linux, driven like a user would: read, then click OK.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "common/localized_text.h"
#include "detection/ok_dlg.h"
#include "support/dialog_fit_gtk.h"

namespace {

struct SeenDialog {
    bool found = false;
    std::string caption;
    std::string message;
};

GtkLabel* FindPromptLabel(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && std::string(gtk_widget_get_name(widget)) == "1009") {
        return GTK_LABEL(widget);
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkLabel* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = FindPromptLabel(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

// Runs inside the dialog's own loop: reads the visible prompt and answers it.
gboolean ActAsUser(gpointer data) {
    auto* seen = static_cast<SeenDialog*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(window)) continue;
        GtkLabel* label = FindPromptLabel(window);
        if (label == nullptr) continue;
        seen->found = true;
        seen->caption = gtk_window_get_title(GTK_WINDOW(window));
        seen->message = gtk_label_get_text(label);
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        break;
    }
    g_list_free(windows);
    return seen->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(PromptDialog, ShowsTheCaptionAndTheConvertedMessageAndEndsOnOk) {
    if (!gtk_init_check(nullptr, nullptr)) {
        GTEST_SKIP() << "no display to open the prompt on (run under xvfb-run to include it)";
    }
    SeenDialog seen;
    g_timeout_add(50, ActAsUser, &seen);
    // Code page 1252 text, as the string table holds it.
    detection::COkDlg dialog(
        "Ihre Netzwerkkonfiguration wird ge\xE4ndert.\n\nKlicken Sie danach auf OK.",
        "Taliq Nodra V7K8 - Configuration");
    dialog.DoModal();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "Taliq Nodra V7K8 - Configuration");
    EXPECT_EQ(seen.message,
              "Ihre Netzwerkkonfiguration wird ge\xC3\xA4ndert.\n\nKlicken Sie danach auf OK.");
}

// The thread on which a prompt dialog was shown.
GThread* g_shownOn = nullptr;

gboolean NoteShowingThread(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    GObject* shown = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_DIALOG(shown)) g_shownOn = g_thread_self();
    return TRUE;
}

struct HostRun {
    GMainLoop* loop;
    GThread* worker = nullptr;
    bool returned = false;
};

gpointer CallFromWorker(gpointer data) {
    auto* host = static_cast<HostRun*>(data);
    detection::COkDlg dialog("Then click on OK.", "Taliq Nodra V7K8 - Configuration");
    dialog.DoModal();
    host->returned = true;
    g_main_loop_quit(host->loop);
    return nullptr;
}

// A GTK host with its main loop on the main thread calls the library from a worker, as the
// detection interface asks of hosts: the prompt is shown by the host's loop, never by the
// worker, and the worker's call returns once the user has answered.
TEST(PromptDialog, AGtkHostCallingFromAWorkerSeesThePromptOnItsMainLoop) {
    if (!gtk_init_check(nullptr, nullptr)) {
        GTEST_SKIP() << "no display to open the prompt on (run under xvfb-run to include it)";
    }
    const gulong hook = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0,
                                                   NoteShowingThread, nullptr, nullptr);
    g_shownOn = nullptr;
    SeenDialog seen;
    HostRun run{g_main_loop_new(nullptr, FALSE)};
    g_timeout_add(50, ActAsUser, &seen);
    // The worker starts from the running loop, as a host's would: started before, it could
    // call while the main thread has not yet taken the loop's context.
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* host = static_cast<HostRun*>(data);
            host->worker = g_thread_new("sensat-caller", CallFromWorker, host);
            return G_SOURCE_REMOVE;
        },
        &run);
    // A bound on the whole run: a prompt nobody can answer fails the test instead of hanging.
    g_timeout_add_seconds(
        30,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        run.loop);
    g_main_loop_run(run.loop);
    ASSERT_TRUE(run.returned) << "the worker's call did not return";
    g_thread_join(run.worker);
    g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), hook);
    g_main_loop_unref(run.loop);
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(seen.message, "Then click on OK.");
    EXPECT_EQ(g_shownOn, g_thread_self()) << "the prompt was shown off the host's main thread";
}

// The host's side of a call made from a worker.
struct BlockedHostCall {
    GMutex mutex;
    GCond ended;
    std::chrono::milliseconds limit{0};  // none: the prompt's default
    bool returned = false;
    bool shown = true;
};

// A host whose main thread holds its loop's context (as a running loop does) but is blocked,
// joining the worker that called the library: the prompt handed to that loop is withdrawn
// after the hand-over limit (a short one, then the real default), the call returns, and no
// later turn of the loop shows it.
TEST(PromptDialog, AHostBlockedOnItsMainThreadGetsTheCallBackAndNoLatePrompt) {
    const bool display = gtk_init_check(nullptr, nullptr);
    GMainContext* context = g_main_context_default();
    for (const std::chrono::milliseconds limit :
         {std::chrono::milliseconds(200), std::chrono::milliseconds(0)}) {
        SCOPED_TRACE(limit.count() == 0 ? "the default limit" : "a short limit");
        ASSERT_TRUE(g_main_context_acquire(context));
        BlockedHostCall call;
        call.limit = limit;
        g_mutex_init(&call.mutex);
        g_cond_init(&call.ended);
        GThread* worker = g_thread_new(
            "sensat-caller",
            [](gpointer data) -> gpointer {
                auto* host = static_cast<BlockedHostCall*>(data);
                const char message[] = "Then click on OK.";
                const char caption[] = "Taliq Nodra V7K8 - Configuration";
                const bool shown = host->limit.count() == 0
                                       ? detection::COkDlg(message, caption).DoModal()
                                       : detection::COkDlg(message, caption, host->limit).DoModal();
                g_mutex_lock(&host->mutex);
                host->shown = shown;
                host->returned = true;
                g_cond_signal(&host->ended);
                g_mutex_unlock(&host->mutex);
                return nullptr;
            },
            &call);
        // The host's join, bounded here so that a call that never returns fails the test
        // rather than hanging it.
        const gint64 deadline = g_get_monotonic_time() + 60 * G_TIME_SPAN_SECOND;
        g_mutex_lock(&call.mutex);
        while (!call.returned && g_cond_wait_until(&call.ended, &call.mutex, deadline)) {
        }
        const bool returned = call.returned;
        const bool shown = call.shown;
        g_mutex_unlock(&call.mutex);
        if (!returned) {
            // The worker stays blocked; the process's end ends it.
            g_main_context_release(context);
            FAIL() << "the call waited for a loop that never turns";
        }
        g_thread_join(worker);
        g_cond_clear(&call.ended);
        g_mutex_clear(&call.mutex);
        EXPECT_FALSE(shown) << "a withdrawn prompt was reported as shown";

        // The host's loop turns again: a prompt still attached to it would open now.
        if (display) {
            SeenDialog seen;
            const guint answer = g_timeout_add(50, ActAsUser, &seen);
            for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(context, FALSE);
            if (!seen.found) g_source_remove(answer);
            EXPECT_FALSE(seen.found) << "the withdrawn prompt opened after the call had returned";
        } else {
            EXPECT_FALSE(g_main_context_pending(context))
                << "the withdrawn prompt is still attached";
        }
        g_main_context_release(context);
    }
}

// The three prompts in all eight languages, measured on the screen: each fits the smallest
// screen, wraps inside itself, keeps one width and has OK centred below the text.
struct PromptMeasure {
    kit_test::LaidOutDialog seen;

    static gboolean Tick(gpointer data) {
        auto* self = static_cast<PromptMeasure*>(data);
        GtkWidget* window = kit_test::FindShownWindow("1009");
        if (window == nullptr) return G_SOURCE_CONTINUE;
        self->seen = kit_test::MeasureDialog(window);
        if (!self->seen.found) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
    }
};

TEST(PromptDialog, EveryPromptInEveryLanguageIsTidyAndOfOneWidth) {
    if (!gtk_init_check(nullptr, nullptr)) {
        GTEST_SKIP() << "no display to open the prompt on (run under xvfb-run to include it)";
    }
    std::set<int> widths;
    for (int group : {111, 121, 131}) {
        for (int offset = 0; offset < 8; ++offset) {
            const std::string text = common::LoadTextResource(group + offset);
            SCOPED_TRACE(text);
            ASSERT_FALSE(text.empty()) << group + offset;
            PromptMeasure measure;
            g_timeout_add(10, PromptMeasure::Tick, &measure);
            detection::COkDlg dialog(text, "Taliq Nodra V7K8 - Configuration");
            EXPECT_TRUE(dialog.DoModal());
            kit_test::ExpectTidy(measure.seen);
            kit_test::ExpectOkBelowAndCentred(measure.seen);
            widths.insert(measure.seen.width);
        }
    }
    EXPECT_EQ(widths.size(), 1u);
}

}  // namespace
