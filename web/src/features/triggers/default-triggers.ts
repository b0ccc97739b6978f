// The triggers a first start begins with.
export const DEFAULT_TRIGGERS: readonly { keyword: string; category: string; replacement: string }[] = [
  { keyword: 'email', category: 'personal', replacement: 'your.name@example.com' },
  { keyword: 'address', category: 'personal', replacement: '123 Main Street, Springfield, IL 62701' },
  { keyword: 'phone', category: 'personal', replacement: '+1 (555) 123-4567' },
  { keyword: 'signature', category: 'work', replacement: 'Best regards,\nJane Doe\nSenior Developer' },
];

export function migratedCategory(keyword: string): string {
  if (keyword === 'email' || keyword === 'phone' || keyword === 'address') return 'personal';
  if (keyword === 'signature') return 'work';
  return 'general';
}
