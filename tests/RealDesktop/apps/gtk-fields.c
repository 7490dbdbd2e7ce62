/* A GTK 3 window for the real-desktop tests: an entry, a multi-line text view and a password
 * entry, driven through standard input one command a line, each answered "ok" on standard output:
 *   focus NAME             gives the widget the keyboard focus
 *   set NAME BASE64        replaces its text (UTF-8), caret at the end
 *   select NAME FROM TO    selects characters [FROM, TO) (a caret when equal)
 *   get NAME               answers "value NAME BASE64" before "ok"
 *   present                raises and activates the window
 *   place X Y W H          asks the window manager to move the window to X, Y of the screen and
 *                          to make it W x H (GTK keeps the size its widgets need at least)
 *   clipimage W H          owns the clipboard with a W x H image, offered in every format GTK
 *                          writes (each encoded when first asked, then answered with the same
 *                          bytes; ICO refused above 256 x 256)
 *   stall CHANGE NAME [N]  the next change of the kind (insert or delete) of NAME's text stalls
 *                          inside the change: "stalled" is printed, and nothing more happens until
 *                          a line "go" comes (answered "ok"), as in a busy application; with N,
 *                          the N-th next change of the kind (N - 1 of them pass first)
 *   stop CHANGE NAME COUNT once the COUNT-th change of the kind (insert or delete) of NAME's text
 *                          has been taken, the window prints "stopping" and stops itself
 *                          (SIGSTOP), as an application the system pauses between two requests
 *   placeholder NAME [BASE64]  sets an entry's placeholder text (UTF-8), none without one
 * NAME is entry, view or password. "ready" is printed once the window is shown.
 * With a second argument "slow-MS", every get waits MS milliseconds first. */
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GtkWidget *window_widget;
static GtkWidget *entry;
static GtkWidget *password;
static GtkWidget *view;

static GtkWidget *widget_named(const char *name) {
    if (strcmp(name, "entry") == 0) return entry;
    if (strcmp(name, "password") == 0) return password;
    if (strcmp(name, "view") == 0) return view;
    return NULL;
}

static char *text_of(GtkWidget *widget) {
    if (GTK_IS_ENTRY(widget)) return g_strdup(gtk_entry_get_text(GTK_ENTRY(widget)));
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    return gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
}

static void set_text(GtkWidget *widget, const char *text) {
    if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_text(GTK_ENTRY(widget), text);
        gtk_editable_set_position(GTK_EDITABLE(widget), -1);
        return;
    }
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    gtk_text_buffer_set_text(buffer, text, -1);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
}

static void select_range(GtkWidget *widget, int from, int to) {
    if (GTK_IS_ENTRY(widget)) {
        gtk_editable_select_region(GTK_EDITABLE(widget), from, to);
        return;
    }
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, from);
    gtk_text_buffer_get_iter_at_offset(buffer, &end, to);
    gtk_text_buffer_select_range(buffer, &end, &start);
}

static int slow_ms;

/* The image on the clipboard and each format's bytes as first encoded. GTK encodes the image
 * again for every request, and gdk-pixbuf's TIFF writer leaves a padding byte before the image's
 * directory unset: two readers of one clipboard could get two TIFFs differing in that byte,
 * depending on what the window's heap held. The window answers every reader alike instead, so
 * that a test can compare what two readers got. */
typedef struct {
    GdkPixbuf *image;
    GHashTable *encodings; /* target atom -> GBytes */
} ClipboardImage;

static void give_image(GtkClipboard *clipboard, GtkSelectionData *selection, guint info, gpointer data) {
    (void)clipboard;
    (void)info;
    ClipboardImage *owned = data;
    const GdkAtom target = gtk_selection_data_get_target(selection);
    GBytes *encoded = g_hash_table_lookup(owned->encodings, target);
    if (encoded == NULL) {
        if (!gtk_selection_data_set_pixbuf(selection, owned->image)) return; /* refused */
        gint length = 0;
        const guchar *bytes = gtk_selection_data_get_data_with_length(selection, &length);
        g_hash_table_insert(owned->encodings, target, g_bytes_new(bytes, (gsize)length));
        return;
    }
    gsize length = 0;
    const guchar *bytes = g_bytes_get_data(encoded, &length);
    gtk_selection_data_set(selection, target, 8, bytes, (gint)length);
}

static void release_image(GtkClipboard *clipboard, gpointer data) {
    (void)clipboard;
    ClipboardImage *owned = data;
    g_object_unref(owned->image);
    g_hash_table_unref(owned->encodings);
    g_free(owned);
}

/* A W x H image of gradients, on the clipboard with the targets gtk_clipboard_set_image offers. */
static void own_image(int width, int height) {
    GdkPixbuf *image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar *pixels = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar *pixel = pixels + y * stride + x * 3;
            pixel[0] = (guchar)(x * 255 / width);
            pixel[1] = (guchar)(y * 255 / height);
            pixel[2] = (guchar)((x + y) % 256);
        }
    }
    ClipboardImage *owned = g_new0(ClipboardImage, 1);
    owned->image = image;
    owned->encodings = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL, (GDestroyNotify)g_bytes_unref);
    GtkTargetList *list = gtk_target_list_new(NULL, 0);
    gtk_target_list_add_image_targets(list, 0, TRUE);
    gint count = 0;
    GtkTargetEntry *targets = gtk_target_table_new_from_list(list, &count);
    GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (gtk_clipboard_set_with_data(clipboard, targets, (guint)count, give_image, release_image, owned)) {
        gtk_clipboard_set_can_store(clipboard, NULL, 0);
    } else {
        release_image(clipboard, owned);
    }
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
}

static GIOChannel *input;
static GtkWidget *stall_widget;
static gboolean stall_on_insert;
/* Changes of the armed kind that pass before the one that stalls. */
static int stall_skip;

static GtkWidget *stop_widget;
static gboolean stop_on_insert;
static int stop_countdown;

static gboolean stop_now(gpointer data) {
    (void)data;
    printf("stopping\n");
    fflush(stdout);
    raise(SIGSTOP);
    return G_SOURCE_REMOVE;
}

/* Counts the armed kind of change; the last one stops the window once it has been taken. */
static void stop_if_armed(GtkWidget *widget, gboolean inserting) {
    if (stop_widget != widget || stop_on_insert != inserting || --stop_countdown > 0) return;
    stop_widget = NULL;
    g_idle_add(stop_now, NULL);
}

/* Waits inside a change of the text for the test's word, when a stall was armed for it. */
static void stall_if_armed(GtkWidget *widget, gboolean inserting) {
    stop_if_armed(widget, inserting);
    if (stall_widget != widget || stall_on_insert != inserting) return;
    if (stall_skip > 0) {
        --stall_skip;
        return;
    }
    stall_widget = NULL;
    printf("stalled\n");
    fflush(stdout);
    for (;;) {
        gchar *line = NULL;
        gsize terminator = 0;
        const GIOStatus status = g_io_channel_read_line(input, &line, NULL, &terminator, NULL);
        if (status != G_IO_STATUS_NORMAL || line == NULL) {
            g_free(line);
            return;
        }
        line[terminator] = '\0';
        const gboolean go = strcmp(line, "go") == 0;
        g_free(line);
        if (go) break;
    }
    printf("ok\n");
    fflush(stdout);
}

static void on_entry_insert(GtkEditable *editable, gchar *text, gint length, gint *position, gpointer data) {
    (void)text;
    (void)length;
    (void)position;
    (void)data;
    stall_if_armed(GTK_WIDGET(editable), TRUE);
}

static void on_entry_delete(GtkEditable *editable, gint start, gint end, gpointer data) {
    (void)start;
    (void)end;
    (void)data;
    stall_if_armed(GTK_WIDGET(editable), FALSE);
}

static void on_buffer_insert(GtkTextBuffer *buffer, GtkTextIter *at, gchar *text, gint length, gpointer data) {
    (void)buffer;
    (void)at;
    (void)text;
    (void)length;
    (void)data;
    stall_if_armed(view, TRUE);
}

static void on_buffer_delete(GtkTextBuffer *buffer, GtkTextIter *start, GtkTextIter *end, gpointer data) {
    (void)buffer;
    (void)start;
    (void)end;
    (void)data;
    stall_if_armed(view, FALSE);
}

static void answer(const char *line) {
    char name[64] = "";
    char argument[1 << 17];
    int from = 0, to = 0, width = 0, height = 0, count = 0;
    if (strcmp(line, "present") == 0) {
        gtk_window_present(GTK_WINDOW(window_widget));
    } else if (sscanf(line, "place %d %d %d %d", &from, &to, &width, &height) == 4 && width > 0 &&
               height > 0) {
        gtk_window_move(GTK_WINDOW(window_widget), from, to);
        gtk_window_resize(GTK_WINDOW(window_widget), width, height);
    } else if (sscanf(line, "focus %63s", name) == 1 && widget_named(name)) {
        gtk_window_present(GTK_WINDOW(window_widget));
        /* As a click would: the caret stays where it was (a plain grab selects an entry's text). */
        if (GTK_IS_ENTRY(widget_named(name)))
            gtk_entry_grab_focus_without_selecting(GTK_ENTRY(widget_named(name)));
        else
            gtk_widget_grab_focus(widget_named(name));
    } else if (sscanf(line, "set %63s %131071s", name, argument) == 2 && widget_named(name)) {
        gsize length = 0;
        guchar *text = g_base64_decode(argument, &length);
        char *terminated = g_strndup((const char *)text, length);
        set_text(widget_named(name), terminated);
        g_free(terminated);
        g_free(text);
    } else if (sscanf(line, "set %63s", name) == 1 && widget_named(name)) {
        set_text(widget_named(name), "");
    } else if (sscanf(line, "placeholder %63s %131071s", name, argument) == 2 && widget_named(name) &&
               GTK_IS_ENTRY(widget_named(name))) {
        gsize length = 0;
        guchar *text = g_base64_decode(argument, &length);
        char *terminated = g_strndup((const char *)text, length);
        gtk_entry_set_placeholder_text(GTK_ENTRY(widget_named(name)), terminated);
        g_free(terminated);
        g_free(text);
    } else if (sscanf(line, "placeholder %63s", name) == 1 && widget_named(name) &&
               GTK_IS_ENTRY(widget_named(name))) {
        gtk_entry_set_placeholder_text(GTK_ENTRY(widget_named(name)), NULL);
    } else if (sscanf(line, "select %63s %d %d", name, &from, &to) == 3 && widget_named(name)) {
        select_range(widget_named(name), from, to);
    } else if (sscanf(line, "clipimage %d %d", &from, &to) == 2 && from > 0 && to > 0) {
        own_image(from, to);
    } else if ((count = sscanf(line, "stall %63s %63s %d", argument, name, &from)) >= 2 &&
               widget_named(name) && (strcmp(argument, "insert") == 0 || strcmp(argument, "delete") == 0) &&
               (count == 2 || from >= 1)) {
        stall_widget = widget_named(name);
        stall_on_insert = strcmp(argument, "insert") == 0;
        stall_skip = count == 3 ? from - 1 : 0;
    } else if (sscanf(line, "stop %63s %63s %d", argument, name, &from) == 3 && widget_named(name) &&
               (strcmp(argument, "insert") == 0 || strcmp(argument, "delete") == 0) && from > 0) {
        stop_widget = widget_named(name);
        stop_on_insert = strcmp(argument, "insert") == 0;
        stop_countdown = from;
    } else if (sscanf(line, "get %63s", name) == 1 && widget_named(name)) {
        if (slow_ms > 0) g_usleep((gulong)slow_ms * 1000);
        char *text = text_of(widget_named(name));
        char *encoded = g_base64_encode((const guchar *)text, strlen(text));
        printf("value %s %s\n", name, encoded);
        g_free(encoded);
        g_free(text);
    } else {
        printf("error %s\n", line);
    }
    printf("ok\n");
    fflush(stdout);
}

static gboolean read_command(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)data;
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    gchar *line = NULL;
    gsize terminator = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, NULL, &terminator, NULL);
    if (status == G_IO_STATUS_EOF) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (status == G_IO_STATUS_NORMAL && line != NULL) {
        line[terminator] = '\0';
        answer(line);
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

static gboolean announce(gpointer data) {
    (void)data;
    printf("ready\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void on_map(GtkWidget *widget, gpointer data) {
    (void)widget;
    (void)data;
    g_timeout_add(0, announce, NULL);
}

int main(int argc, char **argv) {
    g_set_prgname("tazel-gtk-fields");
    gtk_init(&argc, &argv);
    if (argc > 1 && strncmp(argv[1], "slow-", 5) == 0) slow_ms = atoi(argv[1] + 5);

    window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_widget), "GTK fields");
    gtk_window_set_default_size(GTK_WINDOW(window_widget), 480, 360);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(window_widget), box);

    entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Search or type");
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_widget_set_vexpand(scrolled, TRUE);
    view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);

    password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);

    g_signal_connect(entry, "insert-text", G_CALLBACK(on_entry_insert), NULL);
    g_signal_connect(entry, "delete-text", G_CALLBACK(on_entry_delete), NULL);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "insert-text", G_CALLBACK(on_buffer_insert),
                     NULL);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "delete-range", G_CALLBACK(on_buffer_delete),
                     NULL);
    g_signal_connect(window_widget, "map", G_CALLBACK(on_map), NULL);
    g_signal_connect(window_widget, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window_widget);

    input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, read_command, NULL);
    gtk_main();
    return 0;
}
