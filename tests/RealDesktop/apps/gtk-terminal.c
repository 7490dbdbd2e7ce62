/* A terminal-like GTK 3 window for the real-desktop tests: no text field, a line the user typed
 * (wholly selected, as if with the mouse) and a record of every key it receives. Started as
 *   tazel-gtk-terminal PRGNAME shifted|xterm
 * where PRGNAME is its WM_CLASS instance and the second argument its clipboard keys: "shifted"
 * copies the line with Ctrl+Shift+C and pastes with Ctrl+Shift+V, like GNOME Terminal or kitty;
 * "xterm" has no copy key, and there Ctrl+Shift+C is ^C like Ctrl+C. ^C interrupts: the line is
 * lost. Driven through standard input one command a line, each answered "ok":
 *   set line BASE64        the typed line (UTF-8)
 *   get NAME               answers "value NAME BASE64" before "ok": NAME is line, pasted (the
 *                          last text pasted) or keys (every key received, "ctrl+shift+c" and the
 *                          like, separated by spaces)
 *   present                raises and activates the window
 * "ready" is printed once the window is shown. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static GtkWidget* window_widget;
static GString* line;
static GString* pasted;
static GString* keys;
static gboolean shifted;

static void print_value(const char* name, const char* text) {
    char* encoded = g_base64_encode((const guchar*)text, strlen(text));
    printf("value %s %s\n", name, encoded);
    g_free(encoded);
}

static void on_clipboard_text(GtkClipboard* clipboard, const gchar* text, gpointer data) {
    (void)clipboard;
    (void)data;
    g_string_assign(pasted, text != NULL ? text : "");
    g_string_append(line, text != NULL ? text : "");
}

static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    (void)widget;
    (void)data;
    if (event->is_modifier)
        return TRUE;
    const gboolean control = (event->state & GDK_CONTROL_MASK) != 0;
    const gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
    const guint key = gdk_keyval_to_lower(event->keyval);
    const char* name = gdk_keyval_name(key);
    if (keys->len > 0)
        g_string_append_c(keys, ' ');
    g_string_append_printf(keys, "%s%s%s", control ? "ctrl+" : "", shift ? "shift+" : "",
                           name != NULL ? name : "?");
    if (!control)
        return TRUE;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (key == GDK_KEY_c && (!shifted || !shift)) {
        g_string_truncate(line, 0); /* ^C: the shell drops the line */
    } else if (key == GDK_KEY_c) {
        gtk_clipboard_set_text(clipboard, line->str, (gint)line->len);
    } else if (key == GDK_KEY_v && shifted && shift) {
        gtk_clipboard_request_text(clipboard, on_clipboard_text, NULL);
    }
    return TRUE;
}

static void answer(const char* command) {
    char name[64] = "";
    char argument[1 << 17];
    if (strcmp(command, "present") == 0) {
        gtk_window_present(GTK_WINDOW(window_widget));
    } else if (sscanf(command, "set line %131071s", argument) == 1) {
        gsize length = 0;
        guchar* text = g_base64_decode(argument, &length);
        g_string_truncate(line, 0);
        g_string_append_len(line, (const char*)text, (gssize)length);
        g_free(text);
    } else if (sscanf(command, "get %63s", name) == 1 && strcmp(name, "line") == 0) {
        print_value(name, line->str);
    } else if (sscanf(command, "get %63s", name) == 1 && strcmp(name, "pasted") == 0) {
        print_value(name, pasted->str);
    } else if (sscanf(command, "get %63s", name) == 1 && strcmp(name, "keys") == 0) {
        print_value(name, keys->str);
    } else {
        printf("error %s\n", command);
    }
    printf("ok\n");
    fflush(stdout);
}

static gboolean read_command(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)data;
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    gchar* text = NULL;
    gsize terminator = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, NULL, &terminator, NULL);
    if (status == G_IO_STATUS_EOF) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (status == G_IO_STATUS_NORMAL && text != NULL) {
        text[terminator] = '\0';
        answer(text);
    }
    g_free(text);
    return G_SOURCE_CONTINUE;
}

static gboolean announce(gpointer data) {
    (void)data;
    printf("ready\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void on_map(GtkWidget* widget, gpointer data) {
    (void)widget;
    (void)data;
    g_timeout_add(0, announce, NULL);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: tazel-gtk-terminal PRGNAME shifted|xterm\n");
        return 2;
    }
    g_set_prgname(argv[1]);
    shifted = strcmp(argv[2], "shifted") == 0;
    gtk_init(&argc, &argv);
    line = g_string_new("");
    pasted = g_string_new("");
    keys = g_string_new("");

    window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_widget), "Terminal");
    gtk_window_set_default_size(GTK_WINDOW(window_widget), 480, 240);
    gtk_container_add(GTK_CONTAINER(window_widget), gtk_drawing_area_new());
    g_signal_connect(window_widget, "key-press-event", G_CALLBACK(on_key_press), NULL);
    g_signal_connect(window_widget, "map", G_CALLBACK(on_map), NULL);
    g_signal_connect(window_widget, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window_widget);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, read_command, NULL);
    gtk_main();
    return 0;
}
