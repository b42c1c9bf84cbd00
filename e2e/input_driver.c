/* Real input for the end-to-end checks: a small window offering files as text/uri-list, and
 * real pointer events (XTest) that drag them from it onto a point of the screen and drop them.
 *
 * usage: morvane-input-driver SOURCE_X SOURCE_Y TARGET_X TARGET_Y FILE...
 * Exits 0 once the drag has ended, 1 when it did not start or end within 10 seconds.
 *
 * usage: morvane-input-driver --key KEYSYM WINDOW_TITLE
 * Waits (up to 10 seconds) for a top-level window of that title, focuses it, and presses and
 * releases one key (by its X keysym name, e.g. Escape).
 *
 * usage: morvane-input-driver --type WINDOW_TITLE TEXT
 * Waits for the window likewise, opens its location entry (Ctrl+L), selects all (Ctrl+A), types
 * TEXT (ASCII) and presses Return:
 * a file dialog takes a whole path typed this way. */

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static char** uris;
static int source_x, source_y, target_x, target_y;
static int step = -10;
static int result = 1;
static const int kSteps = 20;

static void on_drag_data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info,
                             guint time, gpointer user) {
  (void)w, (void)c, (void)info, (void)time, (void)user;
  gtk_selection_data_set_uris(data, uris);
}

static gboolean quit(gpointer user) {
  (void)user;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void on_drag_end(GtkWidget* w, GdkDragContext* c, gpointer user) {
  (void)w, (void)c, (void)user;
  result = 0;
  g_timeout_add(300, quit, NULL);
}

static gboolean drive(gpointer user) {
  Display* dpy = (Display*)user;
  if (step < 0) {
    ++step; /* the window is being mapped */
    return G_SOURCE_CONTINUE;
  }
  if (step == 0) {
    XTestFakeMotionEvent(dpy, -1, source_x, source_y, CurrentTime);
  } else if (step == 1) {
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  } else if (step < 2 + kSteps) {
    const int i = step - 1;
    XTestFakeMotionEvent(dpy, -1, source_x + (target_x - source_x) * i / kSteps,
                         source_y + (target_y - source_y) * i / kSteps, CurrentTime);
  } else if (step < 2 + kSteps + 5) {
    /* A few motions on the target, so that it answers the drag's position. */
    XTestFakeMotionEvent(dpy, -1, target_x + (step % 2), target_y, CurrentTime);
  } else {
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    return G_SOURCE_REMOVE;
  }
  XFlush(dpy);
  ++step;
  return G_SOURCE_CONTINUE;
}

/* The mapped top-level window named `title`, or None. */
static Window find_window(Display* dpy, const char* title) {
  Window root = DefaultRootWindow(dpy), parent, *children = NULL, found = None;
  unsigned int count = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    char* name = NULL;
    XWindowAttributes attributes;
    if (XFetchName(dpy, children[i], &name) && name && g_strcmp0(name, title) == 0 &&
        XGetWindowAttributes(dpy, children[i], &attributes) && attributes.map_state == IsViewable) {
      found = children[i];
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

/* Presses and releases the key of `sym`, with Shift when the keysym sits on the shifted level and
 * with Control when asked. False when no key of the keyboard makes it. */
static gboolean tap(Display* dpy, KeySym sym, gboolean control) {
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  if (code == 0) return FALSE;
  const gboolean shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
  const KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
  const KeyCode control_code = XKeysymToKeycode(dpy, XK_Control_L);
  if (control) XTestFakeKeyEvent(dpy, control_code, True, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(dpy, control_code, False, CurrentTime);
  XFlush(dpy);
  g_usleep(15000);
  return TRUE;
}

/* Focuses the window `title` (waiting up to 10 seconds for it) and answers the open display, or
 * NULL when there is no such window. */
static Display* focus_window(const char* title) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return NULL;
  Window target = None;
  for (int i = 0; i < 200 && target == None; ++i) {
    target = find_window(dpy, title);
    if (target == None) g_usleep(50000);
  }
  if (target == None) {
    fprintf(stderr, "morvane-input-driver: no window \"%s\"\n", title);
    XCloseDisplay(dpy);
    return NULL;
  }
  g_usleep(300000); /* let the window settle before it takes the key */
  XSetInputFocus(dpy, target, RevertToParent, CurrentTime);
  XSync(dpy, False);
  return dpy;
}

static int press_key(const char* name, const char* title) {
  Display* dpy = focus_window(title);
  if (!dpy) return 1;
  const int status = tap(dpy, XStringToKeysym(name), FALSE) ? 0 : 2;
  XCloseDisplay(dpy);
  return status;
}

static int type_text(const char* title, const char* text) {
  Display* dpy = focus_window(title);
  if (!dpy) return 1;
  /* Ctrl+L opens the open dialog's location entry (the save dialog's name entry has the focus
   * already); Ctrl+A then selects whatever it holds. */
  int status = tap(dpy, XK_l, TRUE) ? 0 : 2;
  g_usleep(300000);
  if (status == 0 && !tap(dpy, XK_a, TRUE)) status = 2;
  /* Printable ASCII characters are their own keysyms. */
  for (const char* c = text; status == 0 && *c; ++c) {
    if (*c < 0x20 || *c > 0x7e || !tap(dpy, (KeySym)(unsigned char)*c, FALSE)) status = 2;
  }
  if (status == 0) {
    g_usleep(200000);
    if (!tap(dpy, XK_Return, FALSE)) status = 2;
  }
  XCloseDisplay(dpy);
  return status;
}

int main(int argc, char** argv) {
  if (argc == 4 && g_strcmp0(argv[1], "--key") == 0) return press_key(argv[2], argv[3]);
  if (argc == 4 && g_strcmp0(argv[1], "--type") == 0) return type_text(argv[2], argv[3]);
  if (argc < 6 || !gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "usage: morvane-input-driver SX SY TX TY FILE... (with a display)\n");
    return 2;
  }
  source_x = atoi(argv[1]);
  source_y = atoi(argv[2]);
  target_x = atoi(argv[3]);
  target_y = atoi(argv[4]);
  uris = g_new0(char*, argc - 4);
  for (int i = 5; i < argc; ++i) uris[i - 5] = g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
  gtk_window_move(GTK_WINDOW(window), source_x - 50, source_y - 50);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  static const GtkTargetEntry targets[] = {{(gchar*)"text/uri-list", 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  gtk_widget_show_all(window);

  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  g_timeout_add(40, drive, dpy);
  g_timeout_add(10000, quit, NULL);
  gtk_main();
  return result;
}
