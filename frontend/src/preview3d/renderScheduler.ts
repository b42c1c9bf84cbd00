// Draws on request only: one animation frame at a time, none while the view is out of the
// viewport, the document hidden or the view torn down. A frame updates the controls and draws
// when a render was requested or the controls moved; while damping keeps them moving, the next
// frame follows.

export interface FrameClock {
  request(callback: () => void): number;
  cancel(id: number): void;
}

export const animationFrames: FrameClock = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (id) => cancelAnimationFrame(id),
};

interface RenderSchedulerOptions {
  // Advances the controls; true when the camera moved.
  update(): boolean;
  draw(): void;
  // Whether the document is hidden right now.
  documentHidden(): boolean;
  clock?: FrameClock;
}

export class RenderScheduler {
  private frame: number | null = null;
  private requested = false;
  private inFrame = false;
  private visible: boolean;
  private stopped = false;
  private readonly clock: FrameClock;

  constructor(
    private readonly options: RenderSchedulerOptions,
    initiallyVisible = true,
  ) {
    this.clock = options.clock ?? animationFrames;
    this.visible = initiallyVisible;
  }

  // Asks for one drawn frame.
  request(): void {
    this.requested = true;
    // The controls announce their own movement while the frame updates them; the frame itself
    // decides whether another one follows.
    if (!this.inFrame) this.schedule();
  }

  // The container entered or left the viewport.
  setVisible(visible: boolean): void {
    if (visible === this.visible) return;
    this.visible = visible;
    if (visible) this.request();
    else this.cancel();
  }

  // The document was shown or hidden.
  documentVisibilityChanged(): void {
    if (this.options.documentHidden()) this.cancel();
    else this.request();
  }

  stop(): void {
    this.stopped = true;
    this.cancel();
  }

  get scheduled(): boolean {
    return this.frame !== null;
  }

  private schedule(): void {
    if (this.stopped || !this.visible || this.options.documentHidden() || this.frame !== null) {
      return;
    }
    this.frame = this.clock.request(() => this.run());
  }

  private cancel(): void {
    if (this.frame === null) return;
    this.clock.cancel(this.frame);
    this.frame = null;
  }

  private run(): void {
    this.frame = null;
    if (this.stopped) return;
    this.inFrame = true;
    let moved: boolean;
    try {
      moved = this.options.update();
    } finally {
      this.inFrame = false;
    }
    if (this.requested || moved) {
      this.requested = false;
      this.options.draw();
    }
    if (moved) this.schedule();
  }
}
