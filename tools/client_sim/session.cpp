/*
 * Runs one task from slot preparation to exit status in a single loop that polls about every 5 ms.
 * A pass takes the task's messages, acts on interrupts, sends a due heartbeat, runs the commands
 * that are due, then places queued messages. Commands that send a message only queue it, and it
 * leaves once its channel is free. Times are seconds since start_, which has to be set before
 * anything calls elapsed().
 */
#include "tools/client_sim/session.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tools/client_sim/command_input.h"
#include "tools/client_sim/init_data.h"
#include "tools/client_sim/message_channel.h"
#include "tools/client_sim/progress_report.h"
#include "tools/client_sim/shared_memory.h"
#include "tools/client_sim/slot_dir.h"
#include "tools/client_sim/task_process.h"
#include "tools/client_sim/task_status.h"

namespace {

constexpr int poll_interval_ms = 5;
constexpr double heartbeat_period = 1.0;
constexpr double quit_grace = 5.0;  // after an interrupt, before the kill
constexpr int usage_status = 2;

// Written by the signal handler and read by the loop. The handler only counts, because neither
// stdio nor the queues may be used inside a signal handler.
std::atomic<int> interrupts{0};

void count_interrupt(int) { interrupts.fetch_add(1); }

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = count_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a closed pipe then returns an error instead of ending client_sim while the task
    // is still running.
    signal(SIGPIPE, SIG_IGN);
}

struct outgoing_message {
    std::string text;
    bool unterminated = false;
};

std::string program_beside_self() {
    char path[PATH_MAX];
    // readlink adds no NUL, so the string below is built from the returned length.
    // "/opt/sim/client_sim" becomes "/opt/sim/zorvath_fold"; if the link cannot be read, the bare
    // name is used.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "zorvath_fold";
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + "zorvath_fold";
}

// The task starts in its slot, so a path relative to here must be made whole.
std::string absolute_program(const std::string& program) {
    char resolved[PATH_MAX];
    // When realpath fails, for instance because the file does not exist, the path is passed on
    // unchanged and the failure is left to the start of the task.
    return realpath(program.c_str(), resolved) ? resolved : program;
}

class client_session {
  public:
    client_session(const client_sim_options& options, progress_report& report)
        : options_(options), report_(report), heartbeat_on_(options.heartbeat) {
        if (options.task_uid >= 0)
            task_account_ = account_of_uid(static_cast<uid_t>(options.task_uid));
    }

    int run();

  private:
    bool prepare_slot();
    double elapsed() const;
    void collect_task_messages();
    void take_graphics_replies();
    void send_heartbeat_when_due();
    void handle_interrupts();
    void run_due_commands();
    bool run_command(const command& c);
    bool wait_is_over(const command& c);
    void send_queued(std::deque<outgoing_message>& queue, MSG_CHANNEL& channel);
    void sleep_a_moment();
    int finish();

    // Both references must outlive the session.
    const client_sim_options& options_;
    progress_report& report_;
    std::optional<task_account> task_account_;
    std::string slot_;
    shared_memory_file memory_;
    task_process task_;
    command_input input_;
    std::deque<command> commands_;
    std::deque<outgoing_message> control_queue_;
    std::deque<outgoing_message> graphics_queue_;
    // Replies are kept for the whole session. reply_cursor_ is the index of the first one that no
    // wait has looked at yet.
    std::vector<std::string> replies_;
    std::size_t reply_cursor_ = 0;
    std::chrono::steady_clock::time_point start_;
    task_status status_;
    // Negative until the first status message has been parsed; the status command tests this.
    double status_seconds_ = -1.0;
    bool heartbeat_on_;
    // Starting at 0 makes the first heartbeat due on the first pass.
    double next_heartbeat_ = 0.0;
    double step_deadline_ = -1.0;  // of the wait or sleep in progress
    // Negative when no kill is planned; 0 means at once.
    double kill_deadline_ = -1.0;
    int interrupts_seen_ = 0;
    bool wait_timed_out_ = false;
};

bool client_session::prepare_slot() {
    std::string error;
    slot_ = prepare_slot_dir(options_.slot_dir, error);
    if (slot_.empty()) {
        std::fprintf(stderr, "client_sim: %s\n", error.c_str());
        return false;
    }
    APP_INIT_DATA record;
    fill_init_data(options_.init, record);
    if (int status = write_init_data(slot_, record); status != 0) {
        std::fprintf(stderr, "client_sim: cannot write %s/%s: error %d\n", slot_.c_str(),
                     INIT_DATA_FILE, status);
        return false;
    }
    if (int status = memory_.create(slot_); status != 0) {
        std::fprintf(stderr, "client_sim: cannot create the shared memory in %s: error %d\n",
                     slot_.c_str(), status);
        return false;
    }
    // Comes after the init data and the shared memory are created, so that those files exist when
    // the slot changes owner. Without a task user id the slot stays as it is.
    if (task_account_ && !hand_slot_to(slot_, task_account_->uid, task_account_->gid, error)) {
        std::fprintf(stderr, "client_sim: %s\n", error.c_str());
        return false;
    }
    clear_end_marks(slot_);
    report_.event("client_sim: slot " + slot_);
    return true;
}

double client_session::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Takes at most one message per channel, so the task can write its next one before the following
// pass. A status text that does not parse is still taken, but is not shown and leaves
// status_seconds_ alone.
void client_session::collect_task_messages() {
    SHARED_MEM& shm = memory_.channels();
    std::string text;
    take_graphics_replies();
    if (take_channel_message(shm.app_status, text)) {
        if (parse_task_status(text, status_)) {
            status_seconds_ = elapsed();
            report_.status(status_seconds_, status_);
        }
    }
    if (take_channel_message(shm.process_control_reply, text)) {
        report_.event("control reply " + text + " at " + format_seconds(elapsed()) + " s");
    }
    // Nothing here uses trickles; taking them keeps the task's sender unblocked.
    take_channel_message(shm.trickle_up, text);
}

void client_session::take_graphics_replies() {
    std::string text;
    if (!take_channel_message(memory_.channels().graphics_reply, text)) return;
    // Stored even when no wait is in progress, so that a later wait can still find it.
    replies_.push_back(text);
    report_.event("reply " + text + " at " + format_seconds(elapsed()) + " s");
}

void client_session::send_heartbeat_when_due() {
    double now = elapsed();
    if (!heartbeat_on_ || now < next_heartbeat_) return;
    // The result is ignored on purpose of timing: if the task has not taken the previous
    // heartbeat, this one is dropped and the next try comes a full period later.
    send_channel_message(memory_.channels().heartbeat, "<heartbeat/>");
    // Counted from now, not from the due time, so a late pass never causes a burst: due at 3.000
    // but sent at 3.004, the next is due at 4.004.
    next_heartbeat_ = now + heartbeat_period;
}

void client_session::handle_interrupts() {
    int count = interrupts.load();
    if (count > interrupts_seen_) {
        interrupts_seen_ = count;
        // Two signals that arrive between passes raise the count from 0 to 2, which skips the quit
        // request and kills at once.
        if (count == 1) {
            report_.event("client_sim: interrupted; asking the task to quit");
            // Goes ahead of control messages still waiting for the channel. With an interrupt at
            // 12 s, the kill follows at 17 s unless the task ends first.
            control_queue_.push_front({"<quit/>", false});
            kill_deadline_ = elapsed() + quit_grace;
        } else {
            // Already in the past, so the check below kills in this same pass.
            kill_deadline_ = 0.0;
        }
    }
    if (kill_deadline_ >= 0.0 && elapsed() >= kill_deadline_) {
        task_.send_signal(SIGKILL);
        kill_deadline_ = -1.0;
    }
}

// Runs commands strictly in order; one that is not finished or not yet due holds back those behind
// it. With "sleep 20" followed by "@10 suspend", the suspend runs at about 20 s. The reference to
// the front entry is valid only until pop_front, and clearing step_deadline_ lets the next wait or
// sleep set its own.
void client_session::run_due_commands() {
    while (!commands_.empty()) {
        const command& next = commands_.front();
        if (next.not_before > elapsed()) return;
        if (!run_command(next)) return;
        commands_.pop_front();
        step_deadline_ = -1.0;
    }
}

// Runs or advances one command; false while it is still in progress.
bool client_session::run_command(const command& c) {
    std::string now = format_seconds(elapsed());
    switch (c.kind) {
        // Queuing completes the command, even if the channel is busy. The time limit of a wait
        // that follows can therefore start before the message has been placed.
        case command_kind::control:
            control_queue_.push_back({c.text, false});
            return true;
        case command_kind::graphics_request:
            graphics_queue_.push_back({c.text, false});
            return true;
        case command_kind::graphics_unterminated:
            graphics_queue_.push_back({c.text, true});
            return true;
        case command_kind::wait_reply:
            return wait_is_over(c);
        case command_kind::sleep:
            // The first call sets the deadline and later passes only compare with it: a "sleep 2"
            // reached at 4 s ends at 6 s.
            if (step_deadline_ < 0.0) step_deadline_ = elapsed() + c.seconds;
            return elapsed() >= step_deadline_;
        case command_kind::kill_task:
            task_.send_signal(c.signal_number);
            report_.event("signal " + std::to_string(c.signal_number) + " sent to the task at " +
                          now + " s");
            return true;
        case command_kind::show_status:
            if (status_seconds_ < 0.0)
                report_.event("status at " + now + " s: none received yet");
            else
                report_.status_line(status_seconds_, status_);
            return true;
        case command_kind::set_heartbeat:
            heartbeat_on_ = c.heartbeat_on;
            return true;
    }
    return true;
}

bool client_session::wait_is_over(const command& c) {
    if (step_deadline_ < 0.0) step_deadline_ = elapsed() + c.seconds;
    // Replies that do not match are passed over for good. With replies A, B, C, a wait for B
    // leaves the cursor at C, so a later wait for A needs a new A. Scanning before the deadline
    // check lets a wait of 0 seconds succeed on a reply already received.
    for (; reply_cursor_ < replies_.size(); ++reply_cursor_) {
        if (replies_[reply_cursor_] == c.text) {
            ++reply_cursor_;
            report_.event("wait " + c.text + ": received at " + format_seconds(elapsed()) + " s");
            return true;
        }
    }
    if (elapsed() < step_deadline_) return false;
    report_.event("wait " + c.text + ": timed out at " + format_seconds(elapsed()) + " s");
    // Without this option a timeout counts as completion and the next command runs. With it, the
    // task is killed and finish() returns wait_timeout_status instead of the task's own status.
    if (options_.stop_on_wait_timeout) {
        wait_timed_out_ = true;
        task_.send_signal(SIGKILL);
    }
    return true;
}

void client_session::send_queued(std::deque<outgoing_message>& queue, MSG_CHANNEL& channel) {
    // Places at most one message per call; when the channel is busy it stays at the front for the
    // next pass, which keeps the order.
    if (queue.empty()) return;
    const outgoing_message& message = queue.front();
    bool sent = message.unterminated ? send_unterminated_channel_message(channel, message.text)
                                     : send_channel_message(channel, message.text);
    if (!sent) return;
    // Built before pop_front, which destroys the message. The cut matches the one made when
    // sending, so the line shows what was placed.
    std::string shown = message.unterminated
                            ? message.text + " (repeated, no NUL)"
                            : message.text.substr(0, static_cast<std::size_t>(channel_text_max));
    report_.event("sent " + shown + " at " + format_seconds(elapsed()) + " s");
    queue.pop_front();
}

void client_session::sleep_a_moment() {
    pollfd input{input_.wait_descriptor(), POLLIN, 0};
    // Paces the loop, yet returns early when input arrives or a signal interrupts it. The result
    // is not needed, since the next pass checks everything anyway.
    poll(&input, 1, poll_interval_ms);
}

int client_session::finish() {
    // Picks up what the task wrote between the last pass and its end. The bar is closed next, so
    // that the final line is printed without one.
    collect_task_messages();
    report_.finish();
    bool finished = finish_was_called(slot_);
    report_.event("task ended at " + format_seconds(elapsed()) + " s: exit status " +
                  std::to_string(task_.exit_status()) + " (" + task_.end_description(finished) +
                  ")");
    if (!commands_.empty()) {
        std::fprintf(stderr, "client_sim: %zu command(s) not run: the task has ended\n",
                     commands_.size());
    }
    return wait_timed_out_ ? wait_timeout_status : task_.exit_status();
}

int client_session::run() {
    std::string error;
    // Loaded before the slot is prepared, so a bad script gives status 2 without creating a
    // directory.
    if (!options_.script.empty() && !input_.load_script(options_.script, commands_, error)) {
        std::fprintf(stderr, "client_sim: %s\n", error.c_str());
        return usage_status;
    }
    if (options_.script.empty()) input_.use_stdin();
    if (!prepare_slot()) return 1;
    if (options_.prepare_only) return 0;

    std::string program =
        options_.program.empty() ? program_beside_self() : absolute_program(options_.program);
    // Installed before the task starts, so an interrupt during the start is counted and handled on
    // the first pass.
    catch_interrupts();
    start_ = std::chrono::steady_clock::now();
    if (!task_.start(program, slot_, task_account_, error)) {
        std::fprintf(stderr, "client_sim: %s\n", error.c_str());
        return 1;
    }
    report_.event("client_sim: started " + program + " as pid " + std::to_string(task_.pid()));
    // The library takes messages that wait in the channels when it attaches.
    if (options_.window_at_start) graphics_queue_.push_back({"<mode_window/>", false});

    // The order within a pass matters: replies are taken before commands run, so a wait sees them
    // at once, and the queues are served last, so a message queued by a command or an interrupt
    // can leave in the same pass.
    while (!task_.has_ended()) {
        collect_task_messages();
        handle_interrupts();
        send_heartbeat_when_due();
        input_.read_available(commands_);
        run_due_commands();
        send_queued(control_queue_, memory_.channels().process_control_request);
        send_queued(graphics_queue_, memory_.channels().graphics_request);
        sleep_a_moment();
    }
    return finish();
}

}  // namespace

int run_client_session(const client_sim_options& options) {
    progress_report report(stdout, isatty(STDOUT_FILENO) != 0);
    // Declared after report, which it refers to, and so destroyed before it.
    client_session session(options, report);
    return session.run();
}
