export function App() {
  return (
    <main className="app">
      <h1>Dorvalint</h1>
      <p>Hold the hotkey, speak, release.</p>
    </main>
  );
}
